#pragma once

#include <optional>
#include <string>

/// Opens /dev/null on any of the standard descriptors 0, 1 and 2 that is closed, so that
/// the next file the process opens (the display connection) cannot take its place and
/// receive the console dialogue. Does nothing where there are no such descriptors.
void openMissingStandardStreams();

/// Why no window can be opened, as one line for the user, or nothing if the display
/// opens. Only the X11 build can tell; elsewhere there is never a problem to report.
std::optional<std::string> displayProblem();
