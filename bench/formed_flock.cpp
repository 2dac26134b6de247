#include "bench/formed_flock.hpp"

#include <random>

void wrapAll(Flock& flock)
{
    flock.wrap(windowSize, windowSize);
}

Flock formedFlock(std::size_t size, int passes, double scale)
{
    Flock flock(scale);
    std::mt19937_64 random(size);
    std::uniform_real_distribution<double> point(0, windowSize);
    const std::size_t start = flock.boids.size();
    for (int pass = 0; pass < passes; ++pass)
    {
        const std::size_t added = size > start
                                      ? (size - start) * static_cast<std::size_t>(pass + 1) /
                                            static_cast<std::size_t>(passes)
                                      : 0;
        while (flock.boids.size() < start + added)
        {
            const double x = point(random);
            flock.addBoidAt(x, point(random));
        }
        flock.update(frameTime);
        wrapAll(flock);
    }
    return flock;
}
