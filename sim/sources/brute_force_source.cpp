/*
 * Keeps one ascending list of indices that only grows from pass to pass, and hands each boid that
 * list's first `count` entries with itself left out.
 */
#include "sim/sources/brute_force_source.hpp"

#include <new>
#include <numeric>

bool BruteForceSource::begin(const PassBodies& bodies, const PassContext&, std::size_t)
{
    count = bodies.size();
    const std::size_t listed = everyone.size();
    if (listed >= count)
        return true;
    try
    {
        everyone.resize(count);
    }
    catch (const std::bad_alloc&)
    {
        // The source that takes over from this one goes on with the pass.
        return false;
    }
    // Only the new tail is filled: going from 4 boids to 6 writes entries 4 and 5.
    std::iota(everyone.begin() + static_cast<std::ptrdiff_t>(listed), everyone.end(),
              static_cast<std::uint32_t>(listed));
    return true;
}

Candidates BruteForceSource::candidatesOf(std::uint32_t i, unsigned, const Body*)
{
    const std::uint32_t* const first = everyone.data();
    return Candidates::around(first, first + count, i);
}
