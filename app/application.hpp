#pragma once

#include "app/console_focus.hpp"
#include "app/flock_renderer.hpp"
#include "app/native_window.hpp"
#include "app/press_tracker.hpp"
#include "sim/model/flock.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include <memory>
#include <stdexcept>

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
    /// Throws ScaleInputEnded, with the window closed, if no scale can be read. A close
    /// request during the question leaves the window closed and no flock built.
    Application();

    /// Asks on the console for the scale until it is larger than 0, servicing the window
    /// meanwhile: its events are taken as the frame loop takes them and it is shown black.
    void promptScale();

    /// The frame loop; returns once the window has been closed.
    void run();

private:
    void openWindow();
    void closeWindow();
    void handleEvents();
    void handleEvent(const sf::Event& event);
    // One turn of servicing the window while the question waits; false once it is closed.
    bool serviceWhileAsking();
    void addPressedBoids();

    // First: it notes how to find the terminal before the program's window opens.
    ConsoleFocus consoleFocus;
    // Before the window that draws in it, which must be gone before it is.
    NativeWindow nativeWindow;
    sf::RenderWindow window;
    std::unique_ptr<Flock> flock;
    PressTracker presses;
    double scale = 1.0;
    // Draws the whole flock with one call instead of two per boid.
    FlockRenderer renderer;
};
