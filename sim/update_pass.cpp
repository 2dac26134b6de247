#include "sim/update_pass.hpp"

#include "sim/steering.hpp"
#include "sim/usable_cores.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

// Radii from here up have normal squares, whose rounding the searches' margins cover.
// Below it, a pair passes its threshold only if its squared distance is below about the
// square of this, so the pair is at most about sqrt(2) times this apart.
constexpr double smallestNormalReach = 1e-140;

// How much further than the fastest boid seen any boid may move in a threaded pass before
// the boids after it are done again, and the least of that bound, as a share of what the
// lists' cover allows.
constexpr double stepBoundMargin = 1.25;
constexpr double smallestStepBound = 0.1;

// How much further than its own last step a boid is expected to move in the coming pass,
// at most, and the least share of the fastest boid's step expected of any boid.
constexpr double ownStepMargin = 1.5;
constexpr double leastStepShare = 0.25;

// The most a stray may move in a threaded pass before the boids after it are done again, as
// a share of the reach: the boids near enough to meet it count on it.
constexpr double strayBoundShare = 0.5;

// A relative margin on distances far larger than their rounding errors.
constexpr double distanceMargin = 1e-9;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

double squaredThreshold(double radius)
{
    if (std::isnan(radius) || radius < 0)
        return -infinity;
    if (radius == infinity)
        return infinity;
    // radius * radius is within an ulp or two of the answer; step to the exact boundary.
    double t = std::min(radius * radius, DBL_MAX);
    while (t > 0 && std::sqrt(t) > radius)
        t = std::nextafter(t, 0.0);
    while (t < DBL_MAX && std::sqrt(std::nextafter(t, infinity)) <= radius)
        t = std::nextafter(t, infinity);
    return t;
}

double searchRadius(double radius)
{
    return radius >= smallestNormalReach ? radius : 2 * smallestNormalReach;
}

void UpdatePass::run(std::vector<Boid>& boids, double dt)
{
    load(boids);
    lastThreads = 1;
    std::size_t i = 0;
    if (infiniteRadius || !std::isfinite(reach))
    {
        forgetLists();
    }
    else
    {
        const unsigned threads = threadsFor(boids.size());
        if (policy.listsTurn(reach, dt))
            i = runWithLists(boids, dt, threads);
        if (i < boids.size() && threads > 1)
            i = runBounded(boids, dt, threads, i);
    }
    runGrid(boids, i, dt);
    pairs = 0;
    for (Scratch& scratch : scratches)
        pairs += scratch.pairs;
    policy.moved(typicalLargestStep(), dt);
    stepsDt = dt;
}

void UpdatePass::setWrapArea(double width, double height)
{
    wrapArea = NeighbourLists::WrapArea{width, height};
    wrapAreaKnown = true;
}

std::size_t UpdatePass::runWithLists(std::vector<Boid>& boids, double dt, unsigned threads)
{
    const std::size_t count = boids.size();
    const Clock::time_point start = Clock::now();
    const double buildSecondsBefore = buildTime.count();
    // A boid that leaves the lists in the middle of the pass strays from then on; past the
    // strays worth having, the lists are built again from where everyone is, and the pass
    // goes on after it: the boids before it have taken their steps and move no more. A pass
    // that keeps needing new lists, whether after a break or before the next boid's step,
    // leaves the rest to the grid, and the next passes too for a while.
    std::size_t i = 0;
    int breaks = 0;
    int rebuilds = 0;
    const std::uint64_t buildsBefore = builds;
    strayLimit = nearSquared(strayBoundShare * reach);
    for (;; ++breaks)
    {
        if (rebuilds > maxRebuildsPerPass || builds - buildsBefore >= maxBuildsPerPass ||
            !listsReady(dt, threads, i))
        {
            policy.failed();
            return i;
        }
        i = threads > 1 ? runThreaded(boids, dt, threads, i) : runListed(boids, dt, i);
        if (i == count)
            break;
        // A boid has moved too far for the lists, or for the bound the boids after it
        // counted on. One that has left the lists strays from now on while there are few;
        // past that, what made it is what the next skin must allow for.
        const auto last = static_cast<std::uint32_t>(i - 1);
        if (strays.has(last) || lists.covers(last, xs[last], ys[last]) || strays.add(last))
            continue;
        forgetLists();
        ++rebuilds;
        policy.sawStep(largestStep(), dt);
    }
    policy.lasted();
    // Only passes the lists lasted tell how fast a count of threads is; the builds, which
    // come every few passes, are left out of the time.
    if (threadSetting == 0 && breaks == 0)
        tuner.measured(threads, secondsSince(start) - (buildTime.count() - buildSecondsBefore));
    return count;
}

std::size_t UpdatePass::runBounded(std::vector<Boid>& boids, double dt, unsigned threads,
                                   std::size_t from)
{
    // Frames so long that the lists cannot last them would otherwise leave the pass to one
    // thread, and so make the next frame longer still. A boid that moves further than its
    // bound settles where it landed, and the boids after it are done again.
    const std::size_t count = boids.size();
    if (!setStepBounds(dt, from) ||
        !boundGrid.build(xs.data(), ys.data(), stepBounds.data(), count, reach))
        return from;
    const Clock::time_point start = Clock::now();
    const std::size_t first = from;
    bounded = true;
    for (int round = 0; from < count && round < maxBoundedRounds; ++round)
    {
        from = runThreaded(boids, dt, threads, from, round == 0);
        if (from == count)
            break;
        const auto last = static_cast<std::uint32_t>(from - 1);
        boundGrid.settle(last, xs[last], ys[last]);
    }
    bounded = false;
    if (from < count)
        return from;
    ++gridPassCount;
    if (threadSetting == 0 && first == 0)
        tuner.measured(threads, secondsSince(start));
    return count;
}

bool UpdatePass::setStepBounds(double dt, std::size_t from)
{
    // A boid's own last step at the coming frame time, with room for speeding up, tells its
    // next; never less than the typical boid's, so that one that was still is not stopped
    // by its first push. Boids before `from` have stepped and move no more.
    const std::size_t count = steps.size();
    stepBounds.assign(count, 0);
    stepOrder.clear();
    for (std::size_t k = from; k < count; ++k)
    {
        stepBounds[k] = ownStepOf(k, dt);
        if (std::isfinite(stepBounds[k]))
            stepOrder.push_back(stepBounds[k]);
    }
    if (stepOrder.empty())
        return false;
    const auto middle = stepOrder.begin() + static_cast<std::ptrdiff_t>(stepOrder.size() / 2);
    std::nth_element(stepOrder.begin(), middle, stepOrder.end());
    const double least = *middle;
    if (!(least > 0))
        return false;
    for (std::size_t k = from; k < count; ++k)
    {
        double& bound = stepBounds[k];
        if (std::isfinite(bound))
            bound = std::max(bound, least);
        else
            bound = infinity;
    }
    return true;
}

double UpdatePass::typicalLargestStep()
{
    // The strays can take the few boids that move far further than the rest; the skin is
    // for the rest.
    const std::size_t outliers = std::min(Strays::most / 2, steps.size() / 100);
    stepOrder.clear();
    for (const double step : steps)
    {
        if (std::isfinite(step))
            stepOrder.push_back(step);
    }
    if (stepOrder.empty())
        return 0;
    const auto kept =
        stepOrder.begin() + static_cast<std::ptrdiff_t>(std::min(outliers, stepOrder.size() - 1));
    std::nth_element(stepOrder.begin(), kept, stepOrder.end(), std::greater<>());
    return *kept;
}

void UpdatePass::forgetLists()
{
    lists.clear();
    strays.clear();
}

double UpdatePass::largestStep() const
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

bool UpdatePass::listsReady(double dt, unsigned threads, std::size_t from)
{
    // Positions may have changed since the last pass: the wrap, a click, or anything else
    // done to the boids from outside. And a boid that could move out of the lists' reach
    // during this pass would stop it half way: building the lists now is cheaper. Boids
    // before `from` have taken their steps.
    // The few boids that may leave them stray from the start, leaving room for more in the
    // middle of the pass.
    bool ready = lists.holds(xs.size(), reach);
    for (std::size_t k = 0; ready && k < xs.size(); ++k)
    {
        const auto index = static_cast<std::uint32_t>(k);
        ready = strays.has(index) ||
                lists.covers(index, xs[k], ys[k], k < from ? 0 : expectedStepOf(k, dt)) ||
                (strays.size() < Strays::most / 2 && strays.add(index));
    }
    if (ready)
        return true;
    ++builds;
    policy.built();
    strays.clear();
    const Clock::time_point start = Clock::now();
    const bool built = lists.build(xs.data(), ys.data(), xs.size(), reach,
                                   policy.skinFor(reach, dt), wrapAreaKnown ? &wrapArea : nullptr,
                                   threads > 1 ? &poolOf(threads) : nullptr, threads);
    buildTime += Clock::now() - start;
    return built;
}

double UpdatePass::expectedStepOf(std::size_t k, double dt) const
{
    // A boid's own last step tells its next far better than the fastest boid's: in a dense
    // flock a few boids thrown by their neighbours move several times as far as the rest.
    // Never more than the fastest's.
    const double fastest = policy.expectedStep(dt);
    const double own = ownStepOf(k, dt);
    if (!(own < fastest))
        return fastest;
    return std::max(own, leastStepShare * fastest);
}

double UpdatePass::ownStepOf(std::size_t k, double dt) const
{
    return steps[k] / std::fabs(stepsDt) * std::fabs(dt) * ownStepMargin;
}

unsigned UpdatePass::threadsFor(std::size_t count)
{
    if (threadSetting != 0)
        return threadSetting;
    return tuner.choose(count, WorkerPool::cores(), idleCores);
}

std::size_t UpdatePass::runListed(std::vector<Boid>& boids, double dt, std::size_t from)
{
    const std::size_t count = boids.size();
    for (std::size_t i = from; i < count; ++i)
    {
        const auto index = static_cast<std::uint32_t>(i);
        steps[i] = steer(boids[i], candidatesOf(index, bodies.data(), scratches[0]), dt,
                         scratches[0], bodies.data(), bodies.data());
        store(boids[i], index);
        scratches[0].pairs += scratches[0].stepPairs;
        // The boids after a stray meet it where it is now.
        if (strays.has(index) || lists.covers(index, xs[i], ys[i]) || strays.add(index))
            continue;
        return i + 1;
    }
    return count;
}

std::size_t UpdatePass::runThreaded(std::vector<Boid>& boids, double dt, unsigned threads,
                                    std::size_t from, bool takeSnapshot)
{
    // Where there are no threads the pool has no helpers, and the calling thread does it all.
    WorkerPool& pool = poolOf(threads);
    lastThreads = std::min(threads, pool.helpers() + 1);
    const std::size_t count = boids.size();
    if (scratches.size() < lastThreads)
        scratches.resize(lastThreads);
    for (Scratch& scratch : scratches)
    {
        scratch.pushing.resize(count);
        scratch.aligned.resize(count);
        scratch.later.resize(count);
        if (bounded)
            scratch.merged.resize(boundGrid.outRoom());
    }
    // Boids from `from` on are as they were when the pass began; a snapshot taken earlier in
    // the pass holds them so.
    if (takeSnapshot)
        snapshot = bodies;
    saved.resize(count);
    // The bounded grid's candidates are all near enough to be waited for.
    if (bounded)
        nearLimit = infinity;
    else
        setStepBound(dt);
    sharedSlot.shared->schedule.begin(count, from);
    pool.run([&](unsigned worker) { work(worker, boids, dt); }, lastThreads);
    return keepThreadedSteps(boids, from);
}

std::size_t UpdatePass::keepThreadedSteps(std::vector<Boid>& boids, std::size_t from)
{
    // Every boid up to the first that broke the lists has taken its step; those after it
    // may have missed a neighbour, and the ones that stepped are put back as they were.
    const ThreadedSchedule& schedule = sharedSlot.shared->schedule;
    const std::size_t kept = schedule.keptBelow();
    for (std::size_t i = from; i < kept; ++i)
        scratches[0].pairs += saved[i].pairs;
    const std::size_t handedOut = schedule.handedOut();
    for (std::size_t i = kept; i < handedOut; ++i)
    {
        if (!schedule.stepped(i))
            continue;
        // The shape needs no undoing: the step it takes again sets it afresh.
        Boid& boid = boids[i];
        boid.x = saved[i].x;
        boid.y = saved[i].y;
        boid.velocity = saved[i].velocity;
        store(boid, static_cast<std::uint32_t>(i));
    }
    return kept;
}

void UpdatePass::setStepBound(double dt)
{
    // Staying covered by the lists already bounds a step by the skin; a bound nearer the
    // steps the boids take leaves out more of the candidates that cannot be neighbours.
    const double covered = 2 * NeighbourLists::toleranceShare * lists.skin();
    stepBound =
        std::clamp(policy.expectedStep(dt) * stepBoundMargin, smallestStepBound * covered, covered);
    nearLimit = nearSquared(stepBound);
}

double UpdatePass::nearSquared(double bound) const
{
    // Farther than the reach plus the bound, with room for the rounding of both distances.
    const double limit = (reach + bound) * (1 + distanceMargin);
    return limit * limit;
}

bool UpdatePass::keepsToItsBound(const Boid& boid, std::uint32_t index, double step) const
{
    // A boid that lands on a non-finite point is nobody's neighbour, wherever it came from.
    const bool nowhere = !std::isfinite(boid.x) || !std::isfinite(boid.y);
    if (bounded)
        return step <= boundGrid.boundOf(index) || nowhere;
    if (strays.has(index))
        return step <= strayBoundShare * reach || nowhere;
    return lists.covers(index, xs[index], ys[index]) && (step <= stepBound || nowhere);
}

WorkerPool& UpdatePass::poolOf(unsigned threads)
{
    if (!sharedSlot.shared)
        sharedSlot.shared = std::make_unique<Shared>();
    Shared& shared = *sharedSlot.shared;
    // One pool, grown to the most threads asked for: a count tried now and then costs no
    // threads started and stopped, nor the memory the C library keeps for each new one.
    if (!shared.pool || shared.pool->helpers() + 1 < threads)
        shared.pool = std::make_unique<WorkerPool>(threads - 1);
    return *shared.pool;
}

void UpdatePass::work(unsigned worker, std::vector<Boid>& boids, double dt)
{
    ThreadedSchedule& schedule = sharedSlot.shared->schedule;
    Scratch& scratch = scratches[worker];
    const std::size_t count = boids.size();
    for (;;)
    {
        const std::size_t i = schedule.take();
        if (i >= count)
            return;
        const auto index = static_cast<std::uint32_t>(i);
        const Candidates candidates = candidatesOf(index, snapshot.data(), scratch);
        Boid& boid = boids[i];
        // The earlier candidates that have taken their step are scanned while the latest
        // ones may still be on their way, which keeps that scan out of the chain of waits.
        const std::uint32_t* ready = candidates.mine;
        const std::size_t below = schedule.doneBelow();
        while (ready != candidates.first && *(ready - 1) >= below)
            --ready;
        // So is the separation sum over them, the costliest part of a step.
        Steering steering;
        scan(boid, candidates.first, ready, bodies.data(), steering, scratch);
        addPushes(boid, steering, scratch);
        // Of the others, only those that may be neighbours once they have stepped are
        // waited for: the rest are nobody's neighbour before or after, add nothing, and
        // are left out.
        std::vector<std::uint32_t>& near = scratch.near;
        near.clear();
        for (const std::uint32_t* hit = ready; hit != candidates.mine; ++hit)
        {
            const double dx = boid.x - snapshot[*hit].x;
            const double dy = boid.y - snapshot[*hit].y;
            if (strays.has(*hit) || !(dx * dx + dy * dy > nearLimit))
                near.push_back(*hit);
        }
        // So are the later candidates, read as they were when the pass began: what they
        // add waits, kept apart, until the earlier ones are in.
        scanLater(boid, candidates, scratch);
        if (!schedule.waitForEarlier(i, near.data(), near.data() + near.size()))
        {
            schedule.markSkipped(i);
            return;
        }
        scan(boid, near.data(), near.data() + near.size(), bodies.data(), steering, scratch);
        joinLater(boid, steering, scratch);
        saved[i] = {boid.x, boid.y, boid.velocity, 0};
        const double step = finishStep(boid, steering, dt, scratch);
        steps[i] = step;
        store(boid, index);
        saved[i].pairs = scratch.stepPairs;
        if (!keepsToItsBound(boid, index, step))
            schedule.breakAfter(i);
        schedule.markDone(i);
    }
}

void UpdatePass::runGrid(std::vector<Boid>& boids, std::size_t from, double dt)
{
    const std::size_t count = boids.size();
    if (from >= count)
        return;
    ++gridPassCount;
    grid.build(xs.data(), ys.data(), count, reach);
    for (std::size_t i = from; i < count; ++i)
    {
        Boid& boid = boids[i];
        const auto index = static_cast<std::uint32_t>(i);
        const std::uint32_t* const first = found.data();
        const std::uint32_t* const end =
            first +
            grid.find(index, xs[i], ys[i], scratches[0].limitsOf(boid).largest, found.data());
        const std::uint32_t* const mine = std::lower_bound(first, end, index);
        steps[i] =
            steer(boid, {first, mine, mine, end}, dt, scratches[0], bodies.data(), bodies.data());
        store(boid, index);
        scratches[0].pairs += scratches[0].stepPairs;
        grid.move(index, xs[i], ys[i]);
    }
}

UpdatePass::Candidates UpdatePass::candidatesOf(std::uint32_t index, const Body* positions,
                                                Scratch& scratch) const
{
    if (bounded)
    {
        std::uint32_t* const out = scratch.merged.data();
        const std::uint32_t* const first = out;
        const std::uint32_t* const end = first + boundGrid.candidatesOf(index, scratch.search, out);
        const std::uint32_t* const mine = std::lower_bound(first, end, index);
        return {first, mine, mine, end};
    }
    const std::uint32_t* first = lists.begin(index);
    const std::uint32_t* end = lists.end(index);
    strays.candidatesOf(index, xs[index], ys[index], positions, strayLimit, first, end,
                        scratch.merged);
    // A list shared with the boids of a cell holds the boid itself, which no rule counts.
    const std::uint32_t* const mine = std::lower_bound(first, end, index);
    return {first, mine, mine != end && *mine == index ? mine + 1 : mine, end};
}

void UpdatePass::store(const Boid& boid, std::uint32_t index)
{
    xs[index] = boid.x;
    ys[index] = boid.y;
    bodies[index] = {boid.x, boid.y, boid.velocity.angle};
}

void UpdatePass::load(const std::vector<Boid>& boids)
{
    const std::size_t count = boids.size();
    xs.resize(count);
    ys.resize(count);
    bodies.resize(count);
    double largestRadius = 0;
    infiniteRadius = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Boid& boid = boids[i];
        xs[i] = boid.x;
        ys[i] = boid.y;
        bodies[i] = {boid.x, boid.y, boid.velocity.angle};
        for (const double radius :
             {boid.separationRadius * boid.scale, boid.alignmentRadius * boid.scale,
              boid.cohesionRadius * boid.scale})
        {
            // A NaN radius finds nobody and fails both tests.
            infiniteRadius = infiniteRadius || radius == infinity;
            largestRadius = std::max(largestRadius, radius);
        }
    }
    reach = searchRadius(largestRadius);
    found.resize(count);
    steps.resize(count);
    strays.resize(count);
    for (Scratch& scratch : scratches)
    {
        scratch.pushing.resize(count);
        scratch.aligned.resize(count);
        scratch.pairs = 0;
    }
}

void UpdatePass::Later::resize(std::size_t count)
{
    aligned.resize(count);
    pushing.resize(count);
    offsets.resize(count);
    pushes.resize(count);
}

const NeighbourLimits& UpdatePass::Scratch::limitsOf(const Boid& boid)
{
    const double key[4] = {boid.separationRadius, boid.alignmentRadius, boid.cohesionRadius,
                           boid.scale};
    if (limitsValid && std::equal(key, key + 4, limitsKey))
        return limits;
    std::copy(key, key + 4, limitsKey);
    limitsValid = true;
    limits.separation = squaredThreshold(boid.separationRadius * boid.scale);
    limits.alignment = squaredThreshold(boid.alignmentRadius * boid.scale);
    limits.cohesion = squaredThreshold(boid.cohesionRadius * boid.scale);
    limits.largest = std::max({limits.separation, limits.alignment, limits.cohesion});
    return limits;
}

double UpdatePass::steer(Boid& boid, const Candidates& candidates, double dt, Scratch& scratch,
                         const Body* earlier, const Body* later) const
{
    // Boids before this one have taken this pass's step; the ones after it have not.
    Steering steering;
    scan(boid, candidates.first, candidates.mine, earlier, steering, scratch);
    scan(boid, candidates.later, candidates.end, later, steering, scratch);
    return finishStep(boid, steering, dt, scratch);
}

void UpdatePass::scan(const Boid& boid, const std::uint32_t* first, const std::uint32_t* last,
                      const Body* base, Steering& steering, Scratch& scratch) const
{
    scanCandidates(boid.x, boid.y, scratch.limitsOf(boid), first, last, base, steering.sums,
                   scratch.aligned.data(), scratch.pushing.data());
    steering.pairs += pairsOf(boid, first, last, base, scratch.limitsOf(boid));
}

std::uint64_t UpdatePass::pairsOf(const Boid& boid, const std::uint32_t* first,
                                  const std::uint32_t* last, const Body* base,
                                  const NeighbourLimits& limits)
{
    // Where cohesion has the largest radius, as it does unless a boid's constants were
    // changed, its neighbours are the pairs counted, and the scan counts them.
    std::uint64_t pairs = 0;
    if (limits.largest == limits.cohesion)
        return pairs;
    for (; first != last; ++first)
    {
        const double dx = boid.x - base[*first].x;
        const double dy = boid.y - base[*first].y;
        pairs += dx * dx + dy * dy <= limits.largest ? 1 : 0;
    }
    return pairs;
}

void UpdatePass::scanLater(const Boid& boid, const Candidates& candidates, Scratch& scratch) const
{
    Later& later = scratch.later;
    const NeighbourLimits& limits = scratch.limitsOf(boid);
    later.sums = ScanSums{};
    scanCandidatesKeepingOffsets(boid.x, boid.y, limits, candidates.later, candidates.end,
                                 snapshot.data(), later.sums, later.aligned.data(),
                                 later.pushing.data(), later.offsets.data());
    later.pairs = pairsOf(boid, candidates.later, candidates.end, snapshot.data(), limits);
    // Half of each push's arithmetic does not depend on the pushes before it.
    later.pushCount = 0;
    for (std::size_t k = 0; k < later.sums.pushing; ++k)
    {
        const Pushing& push = later.pushing[k];
        later.pushCount +=
            SeparationSum::pushOf(boid, push.dx, push.dy, std::sqrt(push.squaredDistance),
                                  later.pushes[later.pushCount])
                ? 1
                : 0;
    }
}

void UpdatePass::joinLater(const Boid& boid, Steering& steering, Scratch& scratch) const
{
    // In index order: the later candidates' part of each sum after the earlier ones'.
    const Later& later = scratch.later;
    addPushes(boid, steering, scratch);
    for (std::size_t k = 0; k < later.pushCount; ++k)
        steering.separation.addPush(later.pushes[k]);
    ScanSums& sums = steering.sums;
    for (std::size_t k = 0; k < later.sums.cohesive; ++k)
    {
        sums.sumX = sums.sumX + later.offsets[k].x;
        sums.sumY = sums.sumY + later.offsets[k].y;
    }
    sums.cohesive += later.sums.cohesive;
    std::copy(later.aligned.begin(),
              later.aligned.begin() + static_cast<std::ptrdiff_t>(later.sums.aligned),
              scratch.aligned.begin() + static_cast<std::ptrdiff_t>(sums.aligned));
    sums.aligned += later.sums.aligned;
    steering.pairs += later.pairs;
}

void UpdatePass::addPushes(const Boid& boid, Steering& steering, const Scratch& scratch) const
{
    const Pushing* const pushes = scratch.pushing.data();
    for (; steering.pushesAdded < steering.sums.pushing; ++steering.pushesAdded)
    {
        const Pushing& push = pushes[steering.pushesAdded];
        steering.separation.addNeighbour(boid, push.dx, push.dy, std::sqrt(push.squaredDistance));
    }
}

double UpdatePass::finishStep(Boid& boid, Steering& steering, double dt, Scratch& scratch) const
{
    const ScanSums& sums = steering.sums;
    const NeighbourLimits& own = scratch.limitsOf(boid);
    const double x = boid.x;
    const double y = boid.y;
    const double* const aligned = scratch.aligned.data();
    scratch.stepPairs =
        own.largest == own.cohesion ? static_cast<std::uint64_t>(sums.cohesive) : steering.pairs;

    // The rules add in their fixed order; alignment reads the heading that separation left.
    addPushes(boid, steering, scratch);
    boid.velocity = boid.velocity.add(steering.separation.result);
    // The same sum as AlignmentSum::addNeighbour's, kept in a register.
    const double ownAngle = boid.velocity.angle;
    double headingSum = 0;
    for (std::size_t k = 0; k < sums.aligned; ++k)
        headingSum = headingSum + (ownAngle - aligned[k]);
    const AlignmentSum alignment{headingSum, static_cast<int>(sums.aligned)};
    boid.velocity = boid.velocity.add(alignment.term(boid));
    const CohesionSum cohesion{sums.sumX, sums.sumY, static_cast<int>(sums.cohesive)};
    boid.velocity = boid.velocity.add(cohesion.term(boid));
    boid.advance(dt);
    const double dx = boid.x - x;
    const double dy = boid.y - y;
    return std::sqrt(dx * dx + dy * dy);
}
