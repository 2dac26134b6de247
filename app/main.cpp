#include "app/application.hpp"
#include "app/startup_checks.hpp"

#include <iostream>

int main()
{
    openMissingStandardStreams();
    const DisplayCheck display;
    if (display.problem())
    {
        std::cerr << "boids: " << *display.problem() << '\n';
        return 1;
    }
    try
    {
        Application application;
        application.run();
    }
    catch (const ScaleInputEnded& error)
    {
        std::cerr << "boids: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
