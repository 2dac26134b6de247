#include "app/application.hpp"

#include <iostream>

int main()
{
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
