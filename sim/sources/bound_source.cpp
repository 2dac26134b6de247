#include "sim/sources/bound_source.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

bool BoundSource::begin(const PassBodies& bodies, const PassContext& pass, std::size_t from)
{
    settles = 0;
    if (!pass.forced && skipsPass())
        return false;
    if (!setAllowances(bodies, pass.dt, from) ||
        !grid.build(bodies.xs.data(), bodies.ys.data(), allowances.data(), bodies.size(),
                    bodies.reach) ||
        (pass.workers > 1 && !pass.forced && !worthThreads(bodies.reach, pass.workers)))
        return false;
    took = true;
    if (buffers.size() < pass.workers)
        buffers.resize(pass.workers);
    for (Buffers& own : buffers)
    {
        own.found.resize(grid.outRoom());
        grid.prepare(own.search);
    }
    // Where the lists would be too large, each boid is searched for alone, with the same
    // bits.
    grid.share(pass.pool, pass.workers);
    return true;
}

Candidates BoundSource::candidatesOf(std::uint32_t i, unsigned worker, const Body*)
{
    Buffers& own = buffers[worker];
    const BoundGrid::Found found = grid.candidatesOf(i, own.search, own.found.data());
    return Candidates::around(found.first, found.end, i);
}

bool BoundSource::worthThreads(double reach, unsigned workers) const
{
    // Each search tests every boid in a disc of the reach plus the allowances of its tier,
    // where the grid kept current tests those of its few cells; the threads can at best share
    // the discs' tests among them, less the part of the pass they cannot share (the grid's
    // build, its rounds and its waits). Neither finds boids outside the box they stand in,
    // which a disc wider than the flock covers whole. After a long frame the allowances can
    // cover much of the window, and one thread on the grid then beats any count on this one.
    const double disc = grid.searchArea();
    const double cells = std::min(grid.area(), GridSearch::searchAreaFor(reach));
    const double sharing =
        std::max(0.0, static_cast<double>(workers) - tuning::bounded::overheadThreads);
    return disc <= tuning::bounded::searchPerThread * sharing * cells;
}

bool BoundSource::skipsPass()
{
    // A pass that gave up cost its rounds on top of the rest of the pass, and the next one,
    // at much the same frame time, would give up too: the next pass goes straight to the
    // stage after it, and after each further give-up in a row twice as many. A pass taken to
    // its end clears the count.
    if (took && !gaveUp)
        skipLength = 0;
    if (gaveUp)
    {
        skipLength =
            std::min(skipLength > 0 ? 2 * skipLength : 1, tuning::bounded::mostSkippedPasses);
        toSkip = skipLength;
    }
    took = false;
    gaveUp = false;
    if (toSkip == 0)
        return false;
    --toSkip;
    return true;
}

bool BoundSource::repair(std::uint32_t i, double x, double y)
{
    // Each costs the boids after it their steps.
    if (++settles > tuning::bounded::settlesPerPass)
    {
        gaveUp = true;
        return false;
    }
    grid.settle(i, x, y);
    return true;
}

bool BoundSource::setAllowances(const PassBodies& bodies, double dt, std::size_t from)
{
    // A boid's own last step at the coming frame time, with room for speeding up, tells its
    // next; never less than the typical boid's, so that one that was still is not stopped
    // by its first push. Boids before `from` have stepped and move no more.
    const std::size_t count = bodies.size();
    allowances.assign(count, 0);
    order.clear();
    for (std::size_t k = from; k < count; ++k)
    {
        allowances[k] = bodies.ownStepOf(k, dt);
        if (std::isfinite(allowances[k]))
            order.push_back(allowances[k]);
    }
    if (order.empty())
        return false;
    const auto middle = order.begin() + static_cast<std::ptrdiff_t>(order.size() / 2);
    std::nth_element(order.begin(), middle, order.end());
    const double least = *middle;
    if (!(least > 0))
        return false;
    for (std::size_t k = from; k < count; ++k)
    {
        double& allowance = allowances[k];
        allowance = std::isfinite(allowance) ? std::max(allowance, least)
                                             : std::numeric_limits<double>::infinity();
    }
    return true;
}
