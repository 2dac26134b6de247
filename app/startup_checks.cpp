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

DisplayCheck::DisplayCheck()
{
#ifdef BOIDS_X11_DISPLAY_CHECK
    const char* const name = std::getenv("DISPLAY");
    if (name == nullptr)
    {
        failure = "DISPLAY is not set, so there is no display to open the window on";
        return;
    }
    if (*name == '\0')
    {
        failure = "DISPLAY is empty, so there is no display to open the window on";
        return;
    }
    display = XOpenDisplay(name);
    if (display == nullptr)
        failure = "cannot open the display \"" + std::string(name) + "\" for the window";
#endif
}

DisplayCheck::~DisplayCheck()
{
#ifdef BOIDS_X11_DISPLAY_CHECK
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
#endif
}
