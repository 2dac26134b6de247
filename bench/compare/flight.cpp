// One flock's flight behind a C interface, built into a shared library from any revision
// of the simulation, so that compare_builds can fly two revisions in one process, in turns.
// It uses only what every revision offers: Flock, formedFlock, the wrap and the thread count.

#include "bench/formed_flock.hpp"

#include <chrono>
#include <cstddef>

extern "C"
{

    /// A flock formed as boids_bench forms it, flown on `threads` threads (0: automatic).
    void* flightNew(std::size_t boids, double scale, unsigned threads)
    {
        Flock* flock = new Flock(formedFlock(boids, 300, scale));
        flock->setThreads(threads);
        return flock;
    }

    /// A copy of a formed flight, flown on `threads` threads.
    void* flightCopy(void* flight, unsigned threads)
    {
        Flock* flock = new Flock(*static_cast<Flock*>(flight));
        flock->setThreads(threads);
        return flock;
    }

    void flightDelete(void* flight)
    {
        delete static_cast<Flock*>(flight);
    }

    /// One pass of frame time dt and the wrap: the pass's seconds.
    double flightPass(void* flight, double dt)
    {
        Flock& flock = *static_cast<Flock*>(flight);
        const auto start = std::chrono::steady_clock::now();
        flock.update(dt);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wrapAll(flock);
        return seconds;
    }

    /// Threads of the latest pass.
    unsigned flightThreads(void* flight)
    {
        return static_cast<Flock*>(flight)->updatePass().threadsUsed();
    }

    /// The bits of every boid's position, folded: two flights of the same flock agree.
    unsigned long long flightDigest(void* flight)
    {
        unsigned long long digest = 1469598103934665603ull;
        for (const Boid& boid : static_cast<Flock*>(flight)->boids)
        {
            for (const double value : {boid.x, boid.y, boid.velocity.angle})
            {
                unsigned long long bits = 0;
                static_assert(sizeof bits == sizeof value, "a double is 64 bits");
                __builtin_memcpy(&bits, &value, sizeof bits);
                digest = (digest ^ bits) * 1099511628211ull;
            }
        }
        return digest;
    }
}
