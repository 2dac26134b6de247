#include "app/console_focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// A property of 8-bit text, or an empty string.
std::string textProperty(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, name, True);
    std::string text;
    if (atom != None &&
        XGetWindowProperty(display, window, atom, 0, 256, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return text;
}

// The parent of process `pid`, from Linux's /proc, or 0.
pid_t parentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // The command's name, in parentheses, may hold anything: the fields follow its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    return fields >> state >> parent ? static_cast<pid_t>(parent) : 0;
}

// The program's ancestors, nearest first, below the system's first process.
std::vector<unsigned long> ancestors()
{
    std::vector<unsigned long> found;
    for (pid_t pid = getppid(); pid > 1 && found.size() < 64; pid = parentOf(pid))
        found.push_back(static_cast<unsigned long>(pid));
    return found;
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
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

// A window of the nearest of `processes` that has managed windows on this host: the active
// one among them, or else the newest; or 0. A terminal that serves many windows from one
// process, as GNOME's does, opens the newest for the program it starts.
Window windowOfNearest(Display* display, const std::vector<unsigned long>& processes)
{
    const std::string host = hostName();
    unsigned long count = 0;
    unsigned long* clients =
        property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", count);
    const Window active = activeWindow(display);
    Window found = 0;
    for (std::size_t nearest = 0; nearest < processes.size() && found == 0 && !host.empty();
         ++nearest)
    {
        // The client list is in the order the windows were mapped, oldest first.
        Window newest = 0;
        bool activeOwned = false;
        for (unsigned long i = 0; i < count; ++i)
        {
            unsigned long pidCount = 0;
            unsigned long* pid = property(display, clients[i], "_NET_WM_PID", pidCount);
            const bool owned = pid != nullptr && pid[0] == processes[nearest];
            if (pid != nullptr)
                XFree(pid);
            if (!owned || textProperty(display, clients[i], "WM_CLIENT_MACHINE") != host)
                continue;
            newest = clients[i];
            activeOwned = activeOwned || clients[i] == active;
        }
        found = activeOwned ? active : newest;
    }
    if (clients != nullptr)
        XFree(clients);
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
    if (!activatesOnRequest(opened))
    {
        XCloseDisplay(opened);
        return;
    }
    named = namedWindow();
    display = opened;
}

ConsoleFocus::~ConsoleFocus()
{
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

bool ConsoleFocus::findTerminal()
{
    if (display == nullptr)
        return false;
    if (terminal != 0)
        return true;
    Display* const opened = asDisplay(display);
    // Xlib's own handler ends the process on the error a window that is gone raises.
    const auto previous = XSetErrorHandler(ignoreError);
    // A terminal starts its program before its window is managed, so this is asked only
    // once the program's own window is up, and again while the question waits.
    terminal = named != 0 ? managedHolder(opened, named) : windowOfNearest(opened, ancestors());
    XSync(opened, False);
    XSetErrorHandler(previous);
    return terminal != 0;
}

void ConsoleFocus::activateTerminal()
{
    activate(asDisplay(display), terminal);
}

void ConsoleFocus::activateWindow(sf::WindowHandle window)
{
    if (display != nullptr)
        activate(asDisplay(display), window);
}
