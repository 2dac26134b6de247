/*
 * Runs a pass from one grid that begin builds, candidatesOf searches and repair updates, each
 * search overwriting the last one's results.
 */
#include "sim/sources/grid_source.hpp"

bool GridSource::begin(const PassBodies& passBodies, const PassContext&, std::size_t from)
{
    bodies = &passBodies;
    // Sized before any search, since find gets a bare pointer and cannot grow it.
    found.resize(passBodies.size());
    limit = squaredThreshold(passBodies.reach);
    grid.build(passBodies.xs.data(), passBodies.ys.data(), passBodies.size(), passBodies.reach,
               from);
    return true;
}

Candidates GridSource::candidatesOf(std::uint32_t i, unsigned, const Body*)
{
    const std::uint32_t* const first = found.data();
    const std::uint32_t* const end =
        first + grid.find(i, bodies->xs[i], bodies->ys[i], limit, found.data());
    return Candidates::around(first, end, i);
}

bool GridSource::repair(std::uint32_t i, double x, double y)
{
    grid.move(i, x, y);
    return true;
}
