#pragma once

#include "app/flock_renderer.hpp"
#include "sim/flock.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <SFML/System/Vector2.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

/// Thrown by the start-up when standard input ends before a valid scale was entered.
class ScaleInputEnded : public std::runtime_error
{
public:
    ScaleInputEnded();
};

/// One frame's picture: the window cleared to black, the flock wrapped to the window's size
/// and drawn with one call, and the frame displayed.
void showFlock(sf::RenderWindow& window, Flock& flock, FlockRenderer& renderer);

/// The program's shell: the window, the console dialogue and the frame loop over the flock.
class Application
{
public:
    /// Opens the 850 x 850 "Boids" window, asks for the scale and builds the flock.
    /// Throws ScaleInputEnded, with the window closed, if no scale can be read.
    Application();

    /// Asks on the console for the scale until it is larger than 0.
    void promptScale();

    /// The frame loop; returns once the window has been closed.
    void run();

private:
    void handleEvents();
    void addPressedBoids();

    sf::RenderWindow window;
    std::unique_ptr<Flock> flock;
    // Where the primary button went down since the last frame, in order.
    std::vector<sf::Vector2i> presses;
    double scale = 1.0;
    // Draws the whole flock with one call instead of two per boid.
    FlockRenderer renderer;
};
