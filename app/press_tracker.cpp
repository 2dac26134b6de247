#include "app/press_tracker.hpp"

void PressTracker::pressed(sf::Vector2i where)
{
    // The press sampled before this, its event, counts here.
    unsure.reset();
    presses.push_back(where);
}

void PressTracker::sampledDown(sf::Vector2i cursor, sf::Vector2u size)
{
    const bool inArea = cursor.x >= 0 && cursor.y >= 0 &&
                        static_cast<unsigned>(cursor.x) < size.x &&
                        static_cast<unsigned>(cursor.y) < size.y;
    // A press the window receives has its event, in this frame or one to come.
    if (!inArea)
        presses.push_back(cursor);
    else if (!pointerInside)
        unsure = cursor;
}
