#include "app/press_tracker.hpp"

void PressTracker::pressed(sf::Vector2i where)
{
    presses.push_back(where);
}

void PressTracker::sampledDown(sf::Vector2i cursor, sf::Vector2u size)
{
    const bool inArea = cursor.x >= 0 && cursor.y >= 0 &&
                        static_cast<unsigned>(cursor.x) < size.x &&
                        static_cast<unsigned>(cursor.y) < size.y;
    // A press the window receives has its event, in this frame or one to come.
    if (!(inArea && pointerInside))
        presses.push_back(cursor);
}
