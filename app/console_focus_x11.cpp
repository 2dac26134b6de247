#include "app/console_focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The values of a property of 32-bit items, or nothing; free with XFree.
unsigned long* property(Display* display, Window window, const char* name, unsigned long& count)
{
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None || XGetWindowProperty(display, window, atom, 0, 1024, False, AnyPropertyType,
                                           &type, &format, &count, &after, &data) != Success)
        return nullptr;
    if (data != nullptr && (format != 32 || count == 0))
    {
        XFree(data);
        data = nullptr;
        count = 0;
    }
    return reinterpret_cast<unsigned long*>(data);
}

// Whether the window manager takes requests to activate a window.
bool activatesOnRequest(Display* display)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    unsigned long count = 0;
    unsigned long* supported =
        property(display, DefaultRootWindow(display), "_NET_SUPPORTED", count);
    bool found = false;
    for (unsigned long i = 0; i < count; ++i)
        found = found || (active != None && supported[i] == active);
    if (supported != nullptr)
        XFree(supported);
    return found;
}

// Whether `window` is among the windows the window manager manages.
bool managed(Display* display, Window window)
{
    unsigned long count = 0;
    unsigned long* clients =
        property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", count);
    bool found = false;
    for (unsigned long i = 0; i < count; ++i)
        found = found || clients[i] == window;
    if (clients != nullptr)
        XFree(clients);
    return found;
}

// The managed window that is `window` or holds it (a terminal may name its inner widget),
// or 0. A terminal starts its program before its window is managed, so this is asked only
// once the program's own window is up.
Window managedHolder(Display* display, Window window)
{
    Window current = window;
    for (int depth = 0; depth < 64 && current != 0; ++depth)
    {
        if (managed(display, current))
            return current;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &childCount))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return 0;
        current = parent;
    }
    return 0;
}

// The window the window manager calls active, or 0.
Window activeWindow(Display* display)
{
    unsigned long count = 0;
    unsigned long* active =
        property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", count);
    const Window found = active != nullptr ? active[0] : 0;
    if (active != nullptr)
        XFree(active);
    return found;
}

// The terminal's own word for its window, or 0.
Window namedWindow()
{
    const char* const named = std::getenv("WINDOWID");
    if (named == nullptr)
        return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(named, &end, 0);
    return end != named && *end == '\0' ? id : 0;
}

void activate(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // As a pager asks, for the user: focus-stealing prevention would turn an application's
    // request without the time of a user's input into a mere hint.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}
} // namespace

ConsoleFocus::ConsoleFocus()
{
    if (!isatty(STDIN_FILENO))
        return;
    Display* const opened = XOpenDisplay(nullptr);
    if (opened == nullptr)
        return;
    if (activatesOnRequest(opened))
    {
        named = namedWindow();
        // Started by a launcher, or typed into a terminal that does not say which it is:
        // the window that had the keyboard an instant ago is the terminal.
        activeBefore = activeWindow(opened);
    }
    if (named == 0 && activeBefore == 0)
    {
        XCloseDisplay(opened);
        return;
    }
    display = opened;
}

ConsoleFocus::~ConsoleFocus()
{
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

void ConsoleFocus::toConsole()
{
    if (display == nullptr)
        return;
    Display* const opened = asDisplay(display);
    if (terminal == 0 && named != 0)
    {
        // Xlib's own handler ends the process on the error a window that is gone raises.
        const auto previous = XSetErrorHandler(ignoreError);
        terminal = managedHolder(opened, named);
        XSync(opened, False);
        XSetErrorHandler(previous);
    }
    const Window target = terminal != 0 ? terminal : activeBefore;
    if (target != 0)
        activate(opened, target);
}

void ConsoleFocus::toWindow(sf::WindowHandle window)
{
    if (display != nullptr)
        activate(asDisplay(display), window);
}
