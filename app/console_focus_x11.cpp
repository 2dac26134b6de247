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

// Xlib's own handler ends the process; a window that is gone is only a window not found.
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

// The window the window manager manages that holds `window` (the one with WM_STATE: a
// terminal names its inner widget), or 0 if `window` does not exist.
Window managedHolder(Display* display, Window window)
{
    Window current = window;
    for (int depth = 0; depth < 64; ++depth)
    {
        unsigned long count = 0;
        if (unsigned long* state = property(display, current, "WM_STATE", count))
        {
            XFree(state);
            return current;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &childCount))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
    return 0;
}

Window terminalWindow(Display* display)
{
    if (const char* named = std::getenv("WINDOWID"))
    {
        char* end = nullptr;
        const unsigned long id = std::strtoul(named, &end, 0);
        if (id != 0 && end != named && *end == '\0')
            if (const Window holder = managedHolder(display, id))
                return holder;
    }
    // Started by a launcher or typed into a terminal that does not say which it is: the
    // window that had the keyboard an instant ago is the terminal.
    unsigned long count = 0;
    unsigned long* active =
        property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", count);
    const Window found = active != nullptr ? active[0] : 0;
    if (active != nullptr)
        XFree(active);
    return found;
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
    const auto previous = XSetErrorHandler(ignoreError);
    if (activatesOnRequest(opened))
        terminal = terminalWindow(opened);
    XSync(opened, False);
    XSetErrorHandler(previous);
    if (terminal == 0)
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
    if (display != nullptr)
        activate(asDisplay(display), terminal);
}

void ConsoleFocus::toWindow(sf::WindowHandle window)
{
    if (display != nullptr)
        activate(asDisplay(display), window);
}
