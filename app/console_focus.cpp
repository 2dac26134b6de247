#include "app/console_focus.hpp"

namespace
{
using Clock = std::chrono::steady_clock;

// A window manager focuses a window it maps within a frame or two of the mapping, and a
// terminal maps its window within a fraction of a second of starting its program; both
// with room for a slow machine. A focus gained later than this is the user's.
constexpr std::chrono::milliseconds mappingFocusWithin{1500};
constexpr std::chrono::milliseconds terminalLookedForWithin{3000};
} // namespace

void ConsoleFocus::toConsole()
{
    if (!asked)
    {
        asked = true;
        askedAt = Clock::now();
    }
    if (findTerminal())
        activateTerminal();
}

void ConsoleFocus::whileAsking()
{
    if (!asked || terminal != 0 || Clock::now() - askedAt > terminalLookedForWithin)
        return;
    if (findTerminal())
        activateTerminal();
}

void ConsoleFocus::toWindow(sf::WindowHandle window)
{
    // Where the terminal had the keyboard, or the window opened without it and was never
    // given it, the user who typed the scale now wants the flock in front.
    if (terminal != 0 || !focusedOnce)
        activateWindow(window);
}

void ConsoleFocus::windowFocused()
{
    if (focusedOnce)
        return;
    focusedOnce = true;
    if (asked && Clock::now() - askedAt <= mappingFocusWithin)
        toConsole();
}
