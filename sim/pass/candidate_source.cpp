/*
 * Fills the arrays a pass reads positions from, and works out the distances that bound its
 * searches. load() refreshes positions and reach but keeps the recorded steps, from which
 * ownStepOf() and largestStep() judge how far boids may move. nearSquared() turns a reach and an
 * allowance into a squared limit.
 */
#include "sim/pass/candidate_source.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

void PassBodies::load(const std::vector<Boid>& boids)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::size_t count = boids.size();
    xs.resize(count);
    ys.resize(count);
    bodies.resize(count);
    // Existing boids keep their last step; added ones start at 0.
    steps.resize(count);
    double largestRadius = 0;
    infiniteRadius = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Boid& boid = boids[i];
        store(static_cast<std::uint32_t>(i), boid);
        for (const double radius :
             {boid.separationRadius * boid.scale, boid.alignmentRadius * boid.scale,
              boid.cohesionRadius * boid.scale})
        {
            // A NaN radius finds nobody and fails both tests.
            infiniteRadius = infiniteRadius || radius == infinity;
            // largestRadius comes first because std::max returns its first argument when the
            // comparison with a NaN is false.
            largestRadius = std::max(largestRadius, radius);
        }
    }
    reach = searchRadius(largestRadius);
}

// Scales by frame time: a step of 3 at 0.5 becomes 1.5 at 0.25, times the margin. While stepsDt is
// 0 the division gives infinity or NaN, which callers must expect.
double PassBodies::ownStepOf(std::size_t k, double dt) const
{
    return steps[k] / std::fabs(stepsDt) * std::fabs(dt) * tuning::steps::ownMargin;
}

double PassBodies::largestStep() const
{
    // Non-finite steps say nothing about the next pass.
    double largest = 0;
    for (const double step : steps)
    {
        if (std::isfinite(step))
            largest = std::max(largest, step);
    }
    return largest;
}

// Reach 10 and allowance 2 give 12, widened by the margin before squaring. An infinite allowance
// gives an infinite limit.
double nearSquared(double reach, double allowance)
{
    const double limit = (reach + allowance) * (1 + tuning::margins::distance);
    return limit * limit;
}
