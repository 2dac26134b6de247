#include "app/application.hpp"
#include "app/library_errors.hpp"
#include "app/own_console.hpp"
#include "app/startup_checks.hpp"

#include <iostream>
#include <new>

int main()
{
    openMissingStandardStreams();
    survivePipesWithoutReader();
    const DisplayCheck display;
    if (display.problem())
    {
        std::cerr << "boids: " << *display.problem() << '\n';
        return 1;
    }
    LibraryErrors libraryErrors;
    try
    {
        Application application;
        application.run();
    }
    catch (const ScaleInputEnded& error)
    {
        std::cerr << "boids: " << error.what() << '\n';
        holdOwnConsoleOpen();
        return 1;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "boids: out of memory: the flock cannot go on\n";
        holdOwnConsoleOpen();
        return 1;
    }
    return 0;
}
