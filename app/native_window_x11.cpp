#include "app/native_window.hpp"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <vector>

namespace
{
Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

bool failed = false;

int noteError(Display*, XErrorEvent*)
{
    failed = true;
    return 0;
}

// The window once destroyed, and the handler that was in place before.
Window gone = 0;
XErrorHandler beforeGone = nullptr;

// The library's own connection may still carry requests for the window when it is
// destroyed on this one (the server takes the two connections in any order); those fail,
// harmlessly. Any other error goes where it went before.
int passOnAllButGone(Display* display, XErrorEvent* error)
{
    if (gone != 0 && error->resourceid == gone)
        return 0;
    return beforeGone != nullptr ? beforeGone(display, error) : 0;
}

// The instance part of the class, as the graphics library names its own windows: the
// program's file name.
std::string programName()
{
    std::ifstream commandLine("/proc/self/cmdline");
    std::string first;
    std::getline(commandLine, first, '\0');
    const std::string name = first.substr(first.rfind('/') + 1);
    return name.empty() ? std::string("boids") : name;
}

void setText(Display* display, Window window, const char* name, const std::string& text)
{
    XChangeProperty(display, window, XInternAtom(display, name, False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

// A visual the graphics library can draw in with double buffering, as it would pick for its
// own window, or nothing.
XVisualInfo* drawableVisual(Display* display)
{
    int wanted[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    return glXChooseVisual(display, DefaultScreen(display), wanted);
}
} // namespace

NativeWindow::NativeWindow(unsigned width, unsigned height, const std::string& title)
{
    Display* const opened = XOpenDisplay(nullptr);
    if (opened == nullptr)
        return;
    XVisualInfo* const visual = drawableVisual(opened);
    if (visual == nullptr)
    {
        XCloseDisplay(opened);
        return;
    }
    // Xlib's own handler ends the process on an error; here the graphics library makes its
    // own window instead.
    failed = false;
    const auto previous = XSetErrorHandler(noteError);
    const Window root = RootWindow(opened, visual->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(opened, root, visual->visual, AllocNone);
    // A visual deeper than the root's needs a border colour of its own; black is also what
    // shows before the first frame.
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    const int left = (DisplayWidth(opened, visual->screen) - static_cast<int>(width)) / 2;
    const int top = (DisplayHeight(opened, visual->screen) - static_cast<int>(height)) / 2;
    const Window made =
        XCreateWindow(opened, root, left, top, width, height, 0, visual->depth, InputOutput,
                      visual->visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XFree(visual);

    std::string name = programName();
    std::vector<char> instance(name.begin(), name.end());
    instance.push_back('\0');
    std::vector<char> windowClass(title.begin(), title.end());
    windowClass.push_back('\0');
    XClassHint classHint{instance.data(), windowClass.data()};
    XWMHints hints{};
    hints.flags = StateHint;
    hints.initial_state = NormalState;
    Xutf8SetWMProperties(opened, made, title.c_str(), title.c_str(), nullptr, 0, nullptr, &hints,
                         &classHint);
    setText(opened, made, "_NET_WM_NAME", title);
    setText(opened, made, "_NET_WM_ICON_NAME", title);
    // EWMH's word for "do not focus this window when it is mapped": the keyboard stays where
    // the user typed last, even where no request of the program's could give it back.
    const unsigned long noUserTime = 0;
    XChangeProperty(opened, made, XInternAtom(opened, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&noUserTime), 1);
    XSync(opened, False);
    XSetErrorHandler(previous);
    if (failed || made == 0)
    {
        XCloseDisplay(opened);
        return;
    }
    display = opened;
    window = made;
    colormap = attributes.colormap;
}

NativeWindow::~NativeWindow()
{
    destroy();
}

sf::WindowHandle NativeWindow::handle() const
{
    return window;
}

void NativeWindow::show() {}

void NativeWindow::allowActivation() {}

bool NativeWindow::takeSystemMessages()
{
    if (display == nullptr)
        return false;
    Display* const opened = asDisplay(display);
    // Only the window manager's messages come to this connection, a few in a run: the names
    // are looked up for them, not every frame.
    const auto is = [opened](Atom atom, const char* name)
    { return atom == XInternAtom(opened, name, False); };
    bool close = false;
    while (XPending(opened) > 0)
    {
        XEvent event;
        XNextEvent(opened, &event);
        if (event.type != ClientMessage || !is(event.xclient.message_type, "WM_PROTOCOLS"))
            continue;
        const Atom asked = static_cast<Atom>(event.xclient.data.l[0]);
        if (is(asked, "WM_DELETE_WINDOW"))
            close = true;
        else if (is(asked, "_NET_WM_PING"))
        {
            // Answered to the root window, as the window manager asks.
            event.xclient.window = DefaultRootWindow(opened);
            XSendEvent(opened, event.xclient.window, False,
                       SubstructureNotifyMask | SubstructureRedirectMask, &event);
            XFlush(opened);
        }
    }
    return close;
}

void NativeWindow::destroy()
{
    if (display == nullptr)
        return;
    gone = window;
    beforeGone = XSetErrorHandler(passOnAllButGone);
    XDestroyWindow(asDisplay(display), window);
    XFreeColormap(asDisplay(display), colormap);
    XCloseDisplay(asDisplay(display));
    display = nullptr;
    window = 0;
}
