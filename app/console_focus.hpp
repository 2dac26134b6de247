#pragma once

#include <SFML/Window/WindowHandle.hpp>

#include <cstdint>

/// The keyboard for the console while the question waits, and for the window once it is
/// answered: a window manager gives a new window the focus and often puts it over the
/// terminal the program was started from, so the scale typed there would be lost.
///
/// Where the program's standard input is not a terminal, or the windowing system has no
/// window manager that takes such requests, or the terminal cannot be told, every member
/// does nothing. The X11 and Windows builds can tell; elsewhere it always does nothing.
class ConsoleFocus
{
public:
    /// Notes which window is the terminal's: the one the terminal names (WINDOWID), else
    /// the one active now. Call it before the program's window opens.
    ConsoleFocus();
    ~ConsoleFocus();
    ConsoleFocus(const ConsoleFocus&) = delete;
    ConsoleFocus& operator=(const ConsoleFocus&) = delete;

    /// Asks for the terminal to come to the front with the keyboard.
    void toConsole();

    /// Asks for `window` to come to the front with the keyboard.
    void toWindow(sf::WindowHandle window);

private:
    void* display = nullptr;
    // What WINDOWID names (perhaps a widget inside the terminal's window), the managed
    // window holding it once found, and the window active before the program's opened.
    std::uintptr_t named = 0;
    std::uintptr_t terminal = 0;
    std::uintptr_t activeBefore = 0;
};
