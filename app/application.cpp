#include "app/application.hpp"

#include "app/console_input.hpp"
#include "app/scale_prompt.hpp"
#include "app/window_icon.hpp"
#include "sim/model/look.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Window/Mouse.hpp>

#include <iostream>
#include <system_error>

ScaleInputEnded::ScaleInputEnded()
    : std::runtime_error("standard input ended before a scale larger than 0 was entered")
{
}

namespace
{
constexpr unsigned windowSide = 850;
const char* const windowTitle = "Boids";
} // namespace

Application::Application() : nativeWindow(windowSide, windowSide, windowTitle)
{
    openWindow();
    // The launcher's icon, so that a task bar shows the window with it.
    sf::Image icon;
    if (icon.loadFromMemory(windowIconPng, windowIconPngSize))
        window.setIcon(icon.getSize().x, icon.getSize().y, icon.getPixelsPtr());
    // Creating the window resets the limit, so it is set only now.
    window.setFramerateLimit(200);
    promptScale();
    if (window.isOpen())
        flock = std::make_unique<Flock>(scale);
}

void Application::openWindow()
{
    if (nativeWindow.handle() == sf::WindowHandle{})
    {
        window.create(sf::VideoMode(windowSide, windowSide), windowTitle);
        return;
    }
    window.create(nativeWindow.handle());
    nativeWindow.show();
}

void Application::closeWindow()
{
    window.close();
    nativeWindow.destroy();
}

void Application::promptScale()
{
    consoleFocus.toConsole();
    // Read on a thread of its own, so that this one can answer the desktop's pings and keep
    // the window painted; without a thread, the window waits with the question.
    std::unique_ptr<ConsoleInput> input;
    try
    {
        input = std::make_unique<ConsoleInput>(0, [this] { return serviceWhileAsking(); });
    }
    catch (const std::system_error&)
    {
    }
    std::istream console(input ? input.get() : std::cin.rdbuf());
    const std::optional<double> value = readScale(console, std::cout);
    if (!window.isOpen())
        return;
    if (!value)
    {
        closeWindow();
        throw ScaleInputEnded();
    }
    scale = *value;
    nativeWindow.allowActivation();
    consoleFocus.toWindow(window.getSystemHandle());
}

bool Application::serviceWhileAsking()
{
    const bool closeAsked = nativeWindow.takeSystemMessages();
    sf::Event event;
    while (window.pollEvent(event))
    {
        handleEvent(event);
        // A window manager gives the new window the keyboard, which the question needs.
        if (event.type == sf::Event::GainedFocus)
            consoleFocus.windowFocused();
    }
    if (closeAsked)
        closeWindow();
    consoleFocus.whileAsking();
    if (!window.isOpen())
        return false;
    // Never a stale copy of what lay under the window.
    window.clear(look::background);
    window.display();
    return true;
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
    const bool closeAsked = nativeWindow.takeSystemMessages();
    sf::Event event;
    while (window.pollEvent(event))
        handleEvent(event);
    if (closeAsked)
        closeWindow();
}

void Application::handleEvent(const sf::Event& event)
{
    switch (event.type)
    {
    case sf::Event::Resized:
    {
        // Keep one world unit per pixel, with (0, 0) at the top left.
        const sf::FloatRect area(0, 0, static_cast<float>(event.size.width),
                                 static_cast<float>(event.size.height));
        window.setView(sf::View(area));
        break;
    }
    case sf::Event::Closed:
        closeWindow();
        break;
    case sf::Event::MouseButtonPressed:
        if (event.mouseButton.button == sf::Mouse::Left)
            presses.pressed({event.mouseButton.x, event.mouseButton.y});
        break;
    case sf::Event::MouseEntered:
        presses.pointerEntered();
        break;
    case sf::Event::MouseLeft:
        presses.pointerLeft();
        break;
    default:
        break;
    }
}

void Application::addPressedBoids()
{
    const bool down = sf::Mouse::isButtonPressed(sf::Mouse::Left);
    const auto cursor = [this] { return sf::Mouse::getPosition(window); };
    for (const sf::Vector2i& press : presses.frame(down, cursor, window.getSize()))
        flock->addBoidAt(static_cast<double>(press.x), static_cast<double>(press.y));
}

void showFlock(sf::RenderWindow& window, Flock& flock, FlockRenderer& renderer)
{
    window.clear(look::background);
    const sf::Vector2u size = window.getSize();
    // Wrapping a boid moves only its position, not its shape, so wrapping them all first
    // draws the same picture; the flock then knows where the wrapped boids landed.
    flock.wrap(size.x, size.y);
    renderer.drawBoids(window, flock.boids);
    window.display();
}
