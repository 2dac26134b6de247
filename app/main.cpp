#include "app/application.hpp"
#include "app/startup_checks.hpp"

#include <iostream>

int main()
{
    openMissingStandardStreams();
    if (const auto problem = displayProblem())
    {
        std::cerr << "boids: " << *problem << '\n';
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
