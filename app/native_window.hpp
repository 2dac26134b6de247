#pragma once

#include <SFML/Window/WindowHandle.hpp>

#include <string>

/// The program's window as the windowing system's own calls make it, handed to the graphics
/// library to draw in. The library's own windows take the keyboard the moment they open,
/// from inside its constructor, and where the program's terminal is one the program cannot
/// activate again (a Wayland terminal, a Windows console under Wine) the scale typed there
/// would be lost. This window asks the window manager not to focus it when it is shown.
///
/// Members, in the order they may be called: the constructor before the graphics library
/// takes the window; `handle` at any time; `show` once the library holds the window, then
/// `takeSystemMessages` and `allowActivation`; `destroy` once the library has let it go,
/// and not before, since the library still draws in it.
class NativeWindow
{
public:
    /// Makes a window of `width` x `height` pixels inside its frame, titled `title`, with
    /// the title as its class too (the desktop entry names it), not yet shown.
    NativeWindow(unsigned width, unsigned height, const std::string& title);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    /// The window, or 0 where it could not be made or this system has no such window: the
    /// graphics library then makes its own.
    sf::WindowHandle handle() const;

    /// Shows the window without activating it. X11's graphics library maps it itself as
    /// it takes it, so this matters on Windows only, where the window then refuses to be
    /// activated until a press in it or `allowActivation`.
    void show();

    /// Once the question is answered: the window may be activated, as any window.
    void allowActivation();

    /// Takes what the system delivers to the window's maker, which the graphics library
    /// takes only for windows of its own: on Windows the thread's message queue, from which
    /// the library's events come; on X11 the window manager's requests, where pings are
    /// answered as the library answers them. True once the window was asked to close. Call
    /// it before each turn of taking the library's events.
    bool takeSystemMessages();

    /// Takes the window off the screen and frees it.
    void destroy();

private:
    void* display = nullptr;
    sf::WindowHandle window{};
    unsigned long colormap = 0;
};
