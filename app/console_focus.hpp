#pragma once

#include <SFML/Window/WindowHandle.hpp>

#include <chrono>
#include <cstdint>

/// The keyboard for the console while the question waits, and for the window once it is
/// answered: a window manager gives a new window the focus and often puts it over the
/// terminal the program was started from, so the scale typed there would be lost.
///
/// Only the program's own terminal is ever handed the keyboard: the window its terminal
/// names (WINDOWID), or else a window of the program's nearest ancestor process that has
/// windows on this host, the active one among them or else the newest. Where the program's
/// standard input is not a terminal, or the windowing system has no window manager that
/// takes such requests, or no such window is found, nothing is handed anywhere. The X11 and
/// Windows builds can tell; elsewhere it always does nothing.
class ConsoleFocus
{
public:
    /// Notes how to find the terminal. Call it before the program's window opens.
    ConsoleFocus();
    ~ConsoleFocus();
    ConsoleFocus(const ConsoleFocus&) = delete;
    ConsoleFocus& operator=(const ConsoleFocus&) = delete;

    /// Asks for the terminal to come to the front with the keyboard, once the program's
    /// window is up.
    void toConsole();

    /// While the question waits: a terminal whose window is mapped only after the program
    /// started is looked for again for a short while, and handed the keyboard once found.
    void whileAsking();

    /// The window gained the focus while the question waits. The first such gain, soon
    /// after the window opened, is the window manager's doing on mapping it, and the
    /// keyboard goes back to the terminal; any later one is the user's (a press in the
    /// window, Alt+Tab), and stays.
    void windowFocused();

    /// Once the scale is given: asks for `window` to come to the front with the keyboard,
    /// where the terminal was handed the keyboard or the window has not had it since it
    /// opened (it opens without it where the desktop allows).
    void toWindow(sf::WindowHandle window);

private:
    // The platform's part: whether the terminal is known, and asking for it or the window
    // to be active.
    bool findTerminal();
    void activateTerminal();
    void activateWindow(sf::WindowHandle window);

    void* display = nullptr;
    // What WINDOWID names (perhaps a widget inside the terminal's window), and the managed
    // window of the terminal once found.
    std::uintptr_t named = 0;
    std::uintptr_t terminal = 0;
    // When toConsole was first asked, and whether the window's first focus has come.
    std::chrono::steady_clock::time_point askedAt;
    bool asked = false;
    bool focusedOnce = false;
};
