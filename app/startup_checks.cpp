#include "app/startup_checks.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef BOIDS_X11_DISPLAY_CHECK
#include <X11/Xlib.h>

#include <cstdlib>
#endif

void openMissingStandardStreams()
{
#if defined(__unix__) || defined(__APPLE__)
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
    {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor)
        {
            dup2(opened, descriptor);
            close(opened);
        }
    }
#endif
}

std::optional<std::string> displayProblem()
{
#ifdef BOIDS_X11_DISPLAY_CHECK
    // The windowing library aborts the process when the display does not open, so the
    // program tries it first to be able to say why it cannot go on.
    const char* const name = std::getenv("DISPLAY");
    if (name == nullptr)
        return std::string("DISPLAY is not set, so there is no display to open the window on");
    if (*name == '\0')
        return std::string("DISPLAY is empty, so there is no display to open the window on");
    Display* const display = XOpenDisplay(name);
    if (display == nullptr)
        return "cannot open the display \"" + std::string(name) + "\" for the window";
    XCloseDisplay(display);
#endif
    return std::nullopt;
}
