#include "app/startup_checks.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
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

#if defined(__unix__) || defined(__APPLE__)
namespace
{
// For a write on a pipe or socket with no reader, Linux sends the writer SIGPIPE as if the
// process had sent it to itself, and other kernels send it as the kernel; no other process
// can send either form. The write itself then fails with EPIPE.
bool raisedByOwnWrite(const siginfo_t& info)
{
    if (info.si_code == SI_USER)
        return info.si_pid == getpid();
#ifdef SI_KERNEL
    return info.si_code == SI_KERNEL;
#else
    return false;
#endif
}

// Async-signal-safe: only getpid, sigaction and raise.
void onPipeSignal(int signal, siginfo_t* info, void*)
{
    if (info != nullptr && raisedByOwnWrite(*info))
        return;
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // Blocked until the handler returns, then delivered with the default action.
    raise(signal);
}
} // namespace
#endif

void survivePipesWithoutReader()
{
#if defined(__unix__) || defined(__APPLE__)
    struct sigaction inherited = {};
    if (sigaction(SIGPIPE, nullptr, &inherited) != 0 || (inherited.sa_flags & SA_SIGINFO) != 0 ||
        inherited.sa_handler != SIG_DFL)
        return;
    struct sigaction handler = {};
    handler.sa_sigaction = onPipeSignal;
    handler.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGPIPE, &handler, nullptr);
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
