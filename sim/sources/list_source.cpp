#include "sim/sources/list_source.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

void ListSource::setWrapArea(double width, double height)
{
    wrapArea = NeighbourLists::WrapArea{width, height};
    wrapAreaKnown = true;
}

void ListSource::forget()
{
    neighbourLists.clear();
    strays.clear();
}

void ListSource::endPass(bool lasted)
{
    if (lasted)
        policy.lasted();
    else
        policy.failed();
}

void ListSource::moved(const PassBodies& passBodies, double dt)
{
    policy.moved(typicalLargestStep(passBodies), dt);
}

bool ListSource::begin(const PassBodies& passBodies, const PassContext& context, std::size_t from)
{
    bodies = &passBodies;
    pass = context;
    rebuilds = 0;
    strays.resize(passBodies.size());
    if (merged.size() < pass.workers)
        merged.resize(pass.workers);
    // A list with the strays merged in holds each boid once at most.
    for (std::vector<std::uint32_t>& buffer : merged)
        buffer.reserve(passBodies.size());
    strayAllowance = tuning::strays::allowanceShare * passBodies.reach;
    strayLimit = nearSquared(passBodies.reach, strayAllowance);
    return ready(from);
}

Candidates ListSource::candidatesOf(std::uint32_t i, unsigned worker, const Body* at)
{
    const std::uint32_t* first = neighbourLists.begin(i);
    const std::uint32_t* end = neighbourLists.end(i);
    strays.candidatesOf(i, bodies->xs[i], bodies->ys[i], at, strayLimit, first, end,
                        merged[worker]);
    return Candidates::around(first, end, i);
}

bool ListSource::repair(std::uint32_t i, double x, double y)
{
    // A boid that has left the lists strays from now on while there are few; past that,
    // what made it is what the next skin must allow for, and the lists are built again
    // from where everyone is. One that is still covered only went further than the
    // boids after it counted on, and needs nothing.
    if (strays.has(i) || neighbourLists.covers(i, x, y) || strays.add(i))
        return true;
    forget();
    policy.sawStep(bodies->largestStep(), pass.dt);
    if (++rebuilds > tuning::lists::rebuildsPerPass)
        return false;
    return ready(i + 1);
}

bool ListSource::ready(std::size_t from)
{
    // Positions may have changed since the last pass: the wrap, a click, or anything else
    // done to the boids from outside. And a boid that could move out of the lists' reach
    // during this pass would stop it half way: building the lists now is cheaper. The few
    // boids that may leave them stray from the start, leaving room for more in the middle
    // of the pass. Boids before `from` have taken their steps and move no more.
    const PassBodies& at = *bodies;
    const std::size_t count = at.size();
    bool held = neighbourLists.holds(count, at.reach);
    for (std::size_t k = 0; held && k < count; ++k)
    {
        const auto index = static_cast<std::uint32_t>(k);
        held = strays.has(index) ||
               neighbourLists.covers(index, at.xs[k], at.ys[k], k < from ? 0 : expectedStepOf(k)) ||
               (strays.size() < tuning::strays::mostBeforePass && strays.add(index));
    }
    if (!held)
    {
        ++buildCount;
        policy.built();
        strays.clear();
        const auto start = std::chrono::steady_clock::now();
        const bool built = neighbourLists.build(
            at.xs.data(), at.ys.data(), count, at.reach, policy.skinFor(at.reach, pass.dt),
            wrapAreaKnown ? &wrapArea : nullptr, pass.pool, pass.workers);
        buildTime += std::chrono::steady_clock::now() - start;
        if (!built)
            return false;
    }
    // Staying covered already bounds a step by the skin; a bound nearer the steps the
    // boids take leaves out more of the earlier candidates a threaded step must wait for.
    const double covered = 2 * tuning::lists::toleranceShare * neighbourLists.skin();
    stepAllowance = std::clamp(policy.expectedStep(pass.dt) * tuning::sweep::stepAllowanceMargin,
                               tuning::sweep::smallestStepAllowance * covered, covered);
    return true;
}

double ListSource::expectedStepOf(std::size_t k) const
{
    // A boid's own last step tells its next far better than the fastest boid's: in a dense
    // flock a few boids thrown by their neighbours move several times as far as the rest.
    // Never more than the fastest's.
    const double fastest = policy.expectedStep(pass.dt);
    const double own = bodies->ownStepOf(k, pass.dt);
    if (!(own < fastest))
        return fastest;
    return std::max(own, tuning::steps::leastShare * fastest);
}

double ListSource::typicalLargestStep(const PassBodies& passBodies)
{
    // The strays can take the few boids that move far further than the rest; the skin is
    // for the rest.
    const std::vector<double>& steps = passBodies.steps;
    const std::size_t outliers =
        std::min(tuning::strays::mostBeforePass, steps.size() / tuning::steps::boidsPerOutlier);
    order.clear();
    for (const double step : steps)
    {
        if (std::isfinite(step))
            order.push_back(step);
    }
    if (order.empty())
        return 0;
    const auto kept =
        order.begin() + static_cast<std::ptrdiff_t>(std::min(outliers, order.size() - 1));
    std::nth_element(order.begin(), kept, order.end(), std::greater<>());
    return *kept;
}
