/*
 * Keeps the strays twice over, as a sorted index list and as a flag per boid, which add and clear
 * change together. candidatesOf reads both to widen a boid's candidate range, so resize must cover
 * the flock first.
 */
#include "sim/sources/strays.hpp"

#include "sim/pass/candidate_scan.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>

void Strays::clear()
{
    for (const std::uint32_t i : indices)
        flags[i] = 0;
    indices.clear();
}

void Strays::resize(std::size_t count)
{
    if (flags.size() == count)
        return;
    // Old indices could lie past the end of a smaller flock, so they go before the flags shrink.
    clear();
    flags.assign(count, 0);
    everyone.resize(count);
    std::iota(everyone.begin(), everyone.end(), 0u);
}

bool Strays::add(std::uint32_t i)
{
    if (has(i))
        return true;
    if (indices.size() >= most)
        return false;
    flags[i] = 1;
    // Keeps the list ascending, as set_union below needs: 7 into {3, 9} gives {3, 7, 9}.
    indices.insert(std::lower_bound(indices.begin(), indices.end(), i), i);
    return true;
}

void Strays::candidatesOf(std::uint32_t i, double x, double y, const Body* bodies,
                          double nearSquared, const std::uint32_t*& first,
                          const std::uint32_t*& end, std::vector<std::uint32_t>& buffer) const
{
    if (indices.empty())
        return;
    if (flags[i] != 0)
    {
        first = everyone.data();
        end = everyone.data() + everyone.size();
        return;
    }
    // Strays are few and mostly far away: the list is copied only where one may come near.
    std::uint32_t near[most];
    std::size_t nearCount = 0;
    for (const std::uint32_t stray : indices)
    {
        const double dx = x - bodies[stray].x;
        const double dy = y - bodies[stray].y;
        // Negated so that a NaN distance counts as near.
        if (!(dx * dx + dy * dy > nearSquared))
            near[nearCount++] = stray;
    }
    if (nearCount == 0)
        return;
    buffer.clear();
    // A stray already listed appears once: {2, 5, 8} with {5, 9} gives {2, 5, 8, 9}.
    std::set_union(first, end, near, near + nearCount, std::back_inserter(buffer));
    first = buffer.data();
    end = buffer.data() + buffer.size();
}
