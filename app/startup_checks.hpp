#pragma once

#include <optional>
#include <string>

/// Opens /dev/null on any of the standard descriptors 0, 1 and 2 that is closed, so that
/// the next file the process opens (the display connection) cannot take its place and
/// receive the console dialogue. Does nothing where there are no such descriptors.
void openMissingStandardStreams();

/// Makes a reader of standard output or error that goes away (`boids | true`) the same as a
/// closed stream: the write fails, the stream stops writing and the program goes on, instead
/// of dying of SIGPIPE. A SIGPIPE that another process sends still ends the program, as by
/// default; one ignored by whoever started the program stays ignored. Does nothing where
/// there is no such signal.
void survivePipesWithoutReader();

/// A connection to the display the window will be opened on, tried before the windowing
/// library tries it (the library aborts the process when it fails). It stays open until
/// destroyed: an X server whose last client disconnects resets itself, and the window's
/// own connection must not meet that reset. Only the X11 build can tell; elsewhere there
/// is never a problem.
class DisplayCheck
{
public:
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    /// Why no window can be opened, as one line for the user, or nothing.
    const std::optional<std::string>& problem() const { return failure; }

private:
    void* display = nullptr;
    std::optional<std::string> failure;
};
