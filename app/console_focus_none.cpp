#include "app/console_focus.hpp"

// Where the program cannot say which window is the console's, the window system decides.
ConsoleFocus::ConsoleFocus() = default;
ConsoleFocus::~ConsoleFocus() = default;

bool ConsoleFocus::findTerminal()
{
    return false;
}

void ConsoleFocus::activateTerminal() {}

void ConsoleFocus::activateWindow(sf::WindowHandle) {}
