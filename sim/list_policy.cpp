#include "sim/list_policy.hpp"

#include "sim/neighbour_lists.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// The skin, as a share of the radius: never below the narrowest, which is what a flock at
// the window's 200 frames per second needs, and never above the widest, past which the
// extra candidates cost more than the builds saved.
constexpr double narrowestSkin = 0.1;
constexpr double widestSkin = 0.5;

// Passes the lists should last at the expected step. A build costs less than a pass; fewer
// passes pay for more builds, more passes for a wider skin in every scan and in the build,
// whose cost grows with the square of the radius plus the skin.
constexpr double passesPerBuild = 2;

// How much faster than the fastest boid seen any boid may go in the coming pass: the speed
// rule adds a little every pass, and steering turns speed into new directions.
constexpr double stepMargin = 1.1;

// How much of the fastest motion seen is kept from one pass to the next, so that one fast
// boid that has slowed down stops widening the skin after a while.
constexpr double speedMemory = 0.98;

// A skin for one pass is this much wider than the expected step, so that it lasts it; it
// may be as wide as the radius.
constexpr double oneMore = 1.05;
constexpr double onePassSkin = 1.0;

constexpr std::uint32_t maxGridPasses = 63;

} // namespace

double ListPolicy::expectedStep(double dt) const
{
    const double step = speed * std::fabs(dt) * stepMargin;
    return std::isfinite(step) ? step : 0;
}

double ListPolicy::skinFor(double radius, double dt) const
{
    // For the longest frame seen of late, not only the coming one: with the frame time fed
    // back, the pass after a build has a longer frame than the build's own.
    const double step =
        expectedStep(std::max(std::fabs(dt), longestDt)) / NeighbourLists::toleranceShare;
    const double wanted =
        std::clamp(step * passesPerBuild, narrowestSkin * radius, widestSkin * radius);
    // Where boids move further in a pass than that allows, lists built for each pass still
    // beat the grid, which would run on one thread and make the next frame longer still.
    return std::max(wanted, std::min(step * oneMore, onePassSkin * radius));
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
    return expectedStep(dt) * oneMore < NeighbourLists::toleranceShare * onePassSkin * radius;
}

void ListPolicy::moved(double largestStep, double dt)
{
    speed *= speedMemory;
    longestDt *= speedMemory;
    if (std::isfinite(dt))
        longestDt = std::max(longestDt, std::fabs(dt));
    sawStep(largestStep, dt);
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
    gridPassesBackOff = std::min(2 * gridPassesBackOff + 1, maxGridPasses);
    gridPassesLeft = gridPassesBackOff;
}
