#pragma once

#include <SFML/System/Vector2.hpp>

#include <optional>
#include <vector>

/// Which presses of the primary button add a boid, and where. A press the window receives
/// counts from its event, at its own position, so that taps within one frame count too. A
/// press the window does not receive (outside its area, or where another window covers it)
/// counts from the button's state sampled once a frame, on its change from up to down, at
/// the cursor; over the window's area, a frame later, unless its event came meanwhile. No
/// press counts twice.
class PressTracker
{
public:
    /// Events, in the order they arrive: a press of the primary button at a point of the
    /// window, and the pointer entering or leaving the part of the window it can reach.
    void pressed(sf::Vector2i where);
    void pointerEntered() { pointerInside = true; }
    void pointerLeft() { pointerInside = false; }

    /// Once a frame, after its events: the button's state, and the cursor relative to the
    /// window of `size` from `readCursor()`, which is called only when the button has just
    /// gone down (it asks the windowing system). Returns every press to add a boid for since
    /// the last frame, in order, and forgets them.
    template <typename ReadCursor>
    std::vector<sf::Vector2i> frame(bool buttonDown, ReadCursor readCursor, sf::Vector2u size)
    {
        // A press sampled over the window's area last frame whose event has not come since:
        // another window covered this one there.
        if (unsure)
            presses.push_back(*unsure);
        unsure.reset();
        if (buttonDown && !mouseHeld)
            sampledDown(readCursor(), size);
        mouseHeld = buttonDown;
        std::vector<sf::Vector2i> taken;
        taken.swap(presses);
        return taken;
    }

private:
    void sampledDown(sf::Vector2i cursor, sf::Vector2u size);

    std::vector<sf::Vector2i> presses;
    // A press sampled over the window's area while the events said the pointer was not in
    // it: the pointer may have just come in, its entry and the press's event still on their
    // way, so it counts only if no press event follows by the next frame.
    std::optional<sf::Vector2i> unsure;
    // Whether the button was down at the previous frame's sample.
    bool mouseHeld = false;
    // Where the window's events put the pointer. A window newly mapped under the pointer
    // is told it entered, so this starts outside.
    bool pointerInside = false;
};
