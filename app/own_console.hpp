#pragma once

/// Where the program's console is its own, opened for it alone (on Windows, started from
/// Explorer), it closes when the program ends, and a message just written there would go
/// unread: there this asks for Enter and waits for it. Elsewhere, and where the console is
/// shared with the shell it was started from, it returns at once. (On Linux the desktop
/// entry's own command keeps its terminal open.)
void holdOwnConsoleOpen();
