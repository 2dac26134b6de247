#include "sim/model/wrap.hpp"

void wrapPosition(Boid& boid, double width, double height)
{
    if (boid.x > width)
        boid.x = 0;
    else if (boid.x < 0)
        boid.x = width;

    if (boid.y > height)
        boid.y = 0;
    else if (boid.y < 0)
        boid.y = height;
}
