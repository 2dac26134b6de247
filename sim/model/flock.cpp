#include "sim/model/flock.hpp"

#include "sim/model/wrap.hpp"

Flock::Flock(double scaleFactor) : scale(scaleFactor)
{
    const Boid prototype(scale);
    boids.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), prototype);
    for (std::int32_t j = 0; j < columns; ++j)
    {
        for (std::int32_t k = 0; k < rows; ++k)
        {
            Boid& boid = boids[static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) +
                               static_cast<std::size_t>(k)];
            boid.x = 100 + 15 * j;
            boid.y = 100 + 15 * k;
        }
    }
}

void Flock::update()
{
    frameTime = clock.getElapsedTime();
    clock.restart();
    update(static_cast<double>(frameTime.asSeconds()));
}

void Flock::update(double dt)
{
    pass.run(boids, dt);
}

void Flock::addBoidAt(double x, double y)
{
    boids.push_back(Boid(scale));
    boids.back().x = x;
    boids.back().y = y;
}

void Flock::wrap(double width, double height)
{
    for (Boid& boid : boids)
        wrapPosition(boid, width, height);
    pass.setWrapArea(width, height);
}

void referenceUpdate(std::vector<Boid>& boids, double dt)
{
    // The count is read afresh at each step; a step never changes it, but nothing here
    // should rely on that.
    for (std::size_t i = 0; i < boids.size(); ++i)
        boids[i].update(dt, boids);
}
