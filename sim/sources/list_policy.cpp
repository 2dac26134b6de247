#include "sim/sources/list_policy.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>

double ListPolicy::expectedStep(double dt) const
{
    const double step = speed * std::fabs(dt) * tuning::lists::stepMargin;
    return std::isfinite(step) ? step : 0;
}

double ListPolicy::skinFor(double radius, double dt) const
{
    // Lists that last several passes are sized for the longest frame seen of late, not only
    // the coming one: with the frame time fed back, the pass after a build has a longer
    // frame than the build's own.
    const double step =
        expectedStep(std::max(std::fabs(dt), longestDt)) / tuning::lists::toleranceShare;
    const double wanted =
        std::clamp(step * tuning::lists::passesPerBuild, tuning::lists::narrowestSkin * radius,
                   tuning::lists::widestSkin * radius);
    // Where boids move further in a pass than that allows, lists built for each pass still
    // beat the grid, which would run on one thread and make the next frame longer still.
    // Such lists meet only the coming frame, which is known: sized for a stall's remembered
    // frame, they would hold far more candidates than they need for as long as it is kept.
    const double stepNow = expectedStep(dt) / tuning::lists::toleranceShare;
    return std::max(wanted, std::min(stepNow * tuning::lists::onePassMargin,
                                     tuning::lists::onePassSkin * radius));
}

bool ListPolicy::listsTurn(double radius, double dt)
{
    if (gridPassesLeft > 0)
    {
        --gridPassesLeft;
        return false;
    }
    // Past that, boids cross a large part of the radius in one pass: the lists would hold
    // nearly everyone, and cost more than the grid.
    return expectedStep(dt) * tuning::lists::onePassMargin <
           tuning::lists::toleranceShare * tuning::lists::onePassSkin * radius;
}

void ListPolicy::moved(double largestStep, double dt)
{
    // What was seen fades, but never stays more than a few times what this pass shows: a
    // stall's long frame, or the boids it threw, must not size the skin for hundreds of
    // short passes after it.
    // A pass of no frame time, or of none that can be read, tells nothing of either.
    const double fade = tuning::lists::speedMemory;
    const bool told = std::isfinite(dt) && dt != 0;
    const double frame = std::fabs(dt);
    longestDt =
        told ? std::max(frame, std::min(longestDt * fade, tuning::lists::mostRemembered * frame))
             : longestDt * fade;
    const double seen = told ? largestStep / frame : 0;
    speed = told && std::isfinite(seen)
                ? std::max(seen, std::min(speed * fade, tuning::lists::fastestRemembered * seen))
                : speed * fade;
}

void ListPolicy::sawStep(double step, double dt)
{
    if (dt != 0 && std::isfinite(step / dt))
        speed = std::max(speed, step / std::fabs(dt));
}

void ListPolicy::lasted()
{
    ++passesSinceBuild;
    gridPassesBackOff = 0;
}

void ListPolicy::failed()
{
    if (passesSinceBuild == 0)
        backOff();
}

void ListPolicy::backOff()
{
    gridPassesBackOff = std::min(2 * gridPassesBackOff + 1, tuning::lists::mostGridPasses);
    gridPassesLeft = gridPassesBackOff;
}
