#include "app/console_focus.hpp"

#include <windows.h>

// Windows lets the process the user just started bring its own windows to the front, and a
// console program's console is its own (started from Explorer, Windows opens one for it).
// Where there is no console window, as under Wine run from a terminal, nothing is asked.
ConsoleFocus::ConsoleFocus()
{
    terminal = reinterpret_cast<std::uintptr_t>(GetConsoleWindow());
}

ConsoleFocus::~ConsoleFocus() = default;

bool ConsoleFocus::findTerminal()
{
    return terminal != 0;
}

void ConsoleFocus::activateTerminal()
{
    SetForegroundWindow(reinterpret_cast<HWND>(terminal));
}

void ConsoleFocus::activateWindow(sf::WindowHandle window)
{
    SetForegroundWindow(window);
}
