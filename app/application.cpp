#include "app/application.hpp"

#include "app/scale_prompt.hpp"
#include "app/window_icon.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Mouse.hpp>

#include <iostream>

ScaleInputEnded::ScaleInputEnded()
    : std::runtime_error("standard input ended before a scale larger than 0 was entered")
{
}

Application::Application() : window(sf::VideoMode(850, 850), "Boids")
{
    // The launcher's icon, so that a task bar shows the window with it.
    sf::Image icon;
    if (icon.loadFromMemory(windowIconPng, windowIconPngSize))
        window.setIcon(icon.getSize().x, icon.getSize().y, icon.getPixelsPtr());
    // Creating the window resets the limit, so it is set only now.
    window.setFramerateLimit(200);
    promptScale();
    flock = std::make_unique<Flock>(scale);
}

void Application::promptScale()
{
    const std::optional<double> value = readScale(std::cin, std::cout);
    if (!value)
    {
        window.close();
        throw ScaleInputEnded();
    }
    scale = *value;
}

void Application::run()
{
    while (window.isOpen())
    {
        handleEvents();
        addPressedBoids();
        flock->update();
        showFlock(window, *flock, renderer);
    }
}

void Application::handleEvents()
{
    sf::Event event;
    while (window.pollEvent(event))
    {
        if (event.type == sf::Event::Resized)
        {
            // Keep one world unit per pixel, with (0, 0) at the top left.
            const sf::FloatRect area(0, 0, static_cast<float>(event.size.width),
                                     static_cast<float>(event.size.height));
            window.setView(sf::View(area));
        }
        else if (event.type == sf::Event::Closed)
        {
            window.close();
        }
        else if (event.type == sf::Event::MouseButtonPressed &&
                 event.mouseButton.button == sf::Mouse::Left)
        {
            presses.push_back({event.mouseButton.x, event.mouseButton.y});
        }
    }
}

void Application::addPressedBoids()
{
    // Every press the events report, not the button's state once a frame: a tap that
    // begins and ends within one frame is a press too, and a long frame holds many. Each
    // adds one boid where it happened, however long the button is held.
    for (const sf::Vector2i& press : presses)
        flock->addBoidAt(static_cast<double>(press.x), static_cast<double>(press.y));
    presses.clear();
}

void showFlock(sf::RenderWindow& window, Flock& flock, FlockRenderer& renderer)
{
    window.clear(sf::Color(0, 0, 0, 255));
    const sf::Vector2u size = window.getSize();
    // Wrapping a boid moves only its position, not its shape, so wrapping them all first
    // draws the same picture; the flock then knows where the wrapped boids landed.
    flock.wrap(size.x, size.y);
    renderer.drawBoids(window, flock.boids);
    window.display();
}
