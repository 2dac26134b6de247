#include "sim/update_pass.hpp"

#include "sim/bits.hpp"
#include "sim/cpu_features.hpp"
#include "sim/steering.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

// A neighbour is at most `reach` cells away along each axis, so (2 reach + 1)^2 cells are
// scanned. Half-radius cells (reach 2) scan less area but measured slower: the cost per
// cell outweighed the candidates saved.
constexpr std::int32_t reach = 1;

// Margin of the cell size over radius / reach: covers every rounding between a distance
// test that passes and the cell coordinates of the two positions.
constexpr double cellMargin = 1.01;

// The squared distances from (x, y) to a run of positions, with the very operations of the
// plain distance test, so the results are the same bits whichever instructions the loop
// gets.
void plainDistancesTo(double x, double y, const double* __restrict xs, const double* __restrict ys,
                      std::size_t count, double* __restrict out)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const double dx = x - xs[k];
        const double dy = y - ys[k];
        out[k] = dx * dx + dy * dy;
    }
}

#if BOIDS_X86_AVX2
// The same loop, given AVX2 to vectorise with.
__attribute__((target("avx2"))) void avx2DistancesTo(double x, double y,
                                                     const double* __restrict xs,
                                                     const double* __restrict ys, std::size_t count,
                                                     double* __restrict out)
{
    plainDistancesTo(x, y, xs, ys, count, out);
}
#endif

void squaredDistancesTo(double x, double y, const double* xs, const double* ys, std::size_t count,
                        double* out)
{
#if BOIDS_X86_AVX2
    if (cpuHasAvx2())
    {
        avx2DistancesTo(x, y, xs, ys, count, out);
        return;
    }
#endif
    plainDistancesTo(x, y, xs, ys, count, out);
}

bool isFinite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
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

void UpdatePass::run(std::vector<Boid>& boids, double dt)
{
    load(boids);
    lastThreads = 1;
    const std::size_t count = boids.size();
    std::size_t i = 0;
    if (infiniteRadius || !(largestRadius > 0) || !std::isfinite(largestRadius))
        lists.clear();
    else if (gridPassesLeft > 0)
        --gridPassesLeft;
    else if (listsReadyAtStart())
    {
        const unsigned threads = threadsFor(count);
        i = threads > 1 ? runThreaded(boids, dt, threads) : runListed(boids, dt);
    }
    // Where the lists fail, the grid finds each boid's neighbours afresh.
    if (i < count)
        buildGrid();
    for (; i < count; ++i)
        step(boids[i], static_cast<std::uint32_t>(i), dt);
    pairs = 0;
    for (Scratch& scratch : scratches)
        pairs += scratch.pairs;
}

void UpdatePass::setWrapArea(double width, double height)
{
    wrapArea = NeighbourLists::WrapArea{width, height};
    wrapAreaKnown = true;
}

bool UpdatePass::listsReadyAtStart()
{
    // Positions may have changed since the last pass: the wrap, a click, or anything else
    // done to the boids from outside. And a boid that could move out of the lists' reach
    // during this pass would stop it half way (the rest would go to the grid): building
    // the lists now is cheaper. How far a boid moves in a pass is guessed from the last.
    const double skin = largestRadius * skinShare;
    double slack = 0;
    for (Scratch& scratch : scratches)
    {
        slack = std::max(slack, scratch.largestStep);
        scratch.largestStep = 0;
    }
    bool ready = lists.holds(xs.size(), largestRadius, skin);
    for (std::size_t k = 0; ready && k < xs.size(); ++k)
        ready = lists.covers(static_cast<std::uint32_t>(k), xs[k], ys[k], slack);
    if (ready)
        return true;
    ++builds;
    passesSinceBuild = 0;
    const auto start = std::chrono::steady_clock::now();
    const unsigned threads = threadsFor(xs.size());
    const bool built =
        lists.build(xs.data(), ys.data(), xs.size(), largestRadius, skin,
                    wrapAreaKnown ? &wrapArea : nullptr, threads > 1 ? &poolOf(threads) : nullptr);
    buildTime += std::chrono::steady_clock::now() - start;
    return built;
}

std::size_t UpdatePass::runListed(std::vector<Boid>& boids, double dt)
{
    const std::size_t count = boids.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto index = static_cast<std::uint32_t>(i);
        steer(boids[i], index, candidatesOf(index), dt, scratches[0], bodies.data(), bodies.data());
        store(boids[i], index);
        scratches[0].pairs += scratches[0].stepPairs;
        if (lists.covers(index, xs[i], ys[i]))
            continue;
        afterBreak();
        return i + 1;
    }
    afterWholePass();
    return count;
}

void UpdatePass::afterWholePass()
{
    ++passesSinceBuild;
    gridPassesBackOff = 0;
}

void UpdatePass::afterBreak()
{
    // A boid has moved too far for the lists. Building them anew now could happen after
    // every boid of a fast flock; the grid takes over until the pass ends. Lists that do
    // not last one whole pass are not worth building for a while.
    lists.clear();
    if (passesSinceBuild == 0)
    {
        gridPassesBackOff = std::min(2 * gridPassesBackOff + 1, maxGridPasses);
        gridPassesLeft = gridPassesBackOff;
    }
}

unsigned UpdatePass::threadsFor(std::size_t count) const
{
    if (threadSetting != 0)
        return threadSetting;
    // Below about 500 boids a pass is too short for helpers to pay for waking up and
    // waiting on each other; above, one thread per 150 boids. Past about 8 the chain of
    // boids waiting for earlier ones bounds the gain.
    if (count < minBoidsForThreads)
        return 1;
    const unsigned cores = WorkerPool::cores();
    const auto bySize = static_cast<unsigned>(count / boidsPerThread);
    return std::max(1u, std::min({cores, maxAutomaticThreads, bySize}));
}

std::size_t UpdatePass::runThreaded(std::vector<Boid>& boids, double dt, unsigned threads)
{
    // Where there are no threads the pool has no helpers, and the calling thread does it all.
    lastThreads = poolOf(threads).helpers() + 1;
    Shared& shared = *sharedSlot.shared;
    const std::size_t count = boids.size();
    if (scratches.size() < lastThreads)
        scratches.resize(lastThreads);
    for (Scratch& scratch : scratches)
    {
        scratch.pushing.resize(count);
        scratch.aligned.resize(count);
    }
    snapshot = bodies;
    saved.resize(count);
    if (shared.done.size() != count)
    {
        shared.done = std::vector<std::atomic<std::uint32_t>>(count);
        shared.pass = 0;
    }
    if (++shared.pass == 0)
    {
        for (std::atomic<std::uint32_t>& flag : shared.done)
            flag.store(0);
        shared.pass = 1;
    }
    shared.next.store(0);
    shared.doneBelow.store(0);
    shared.brokenAt.store(count);
    shared.pool->run([&](unsigned worker) { work(worker, boids, dt); });
    return keepThreadedSteps(boids);
}

std::size_t UpdatePass::keepThreadedSteps(std::vector<Boid>& boids)
{
    // Every boid up to the first that broke the lists has taken its step; those after it
    // may have missed a neighbour, and the ones that stepped are put back as they were.
    Shared& shared = *sharedSlot.shared;
    const std::size_t count = boids.size();
    const std::size_t brokenAt = shared.brokenAt.load();
    const std::size_t kept = brokenAt < count ? brokenAt + 1 : count;
    for (std::size_t i = 0; i < kept; ++i)
        scratches[0].pairs += saved[i].pairs;
    for (std::size_t i = kept; i < count; ++i)
    {
        if (shared.done[i].load() != shared.pass)
            continue;
        // The shape needs no undoing: the step the grid gives it sets it afresh.
        Boid& boid = boids[i];
        boid.x = saved[i].x;
        boid.y = saved[i].y;
        boid.velocity = saved[i].velocity;
        store(boid, static_cast<std::uint32_t>(i));
    }
    if (kept < count)
        afterBreak();
    else
        afterWholePass();
    return kept;
}

WorkerPool& UpdatePass::poolOf(unsigned threads)
{
    if (!sharedSlot.shared)
        sharedSlot.shared = std::make_unique<Shared>();
    Shared& shared = *sharedSlot.shared;
    if (!shared.pool || shared.pool->helpers() + 1 != threads)
        shared.pool = std::make_unique<WorkerPool>(threads - 1);
    return *shared.pool;
}

namespace
{
// Waits until `ready` holds: spinning first, as the wait for an earlier boid is usually a
// few microseconds and a system call would add about one to every link of the chain; then
// giving the core away.
template <typename Ready> void waitUntil(Ready ready)
{
    for (int spin = 0; !ready(); ++spin)
    {
        if (spin < 4096)
            WorkerPool::relax();
        else
            WorkerPool::pause();
    }
}
} // namespace

void UpdatePass::work(unsigned worker, std::vector<Boid>& boids, double dt)
{
    Shared& shared = *sharedSlot.shared;
    Scratch& scratch = scratches[worker];
    const std::size_t count = boids.size();
    for (;;)
    {
        const std::size_t i = shared.next.fetch_add(1);
        // Boids after one that broke the lists are done again by the grid.
        if (i >= count || i > shared.brokenAt.load(std::memory_order_acquire))
            return;
        const auto index = static_cast<std::uint32_t>(i);
        const Candidates candidates = candidatesOf(index);
        Boid& boid = boids[i];
        // The earlier candidates that have taken their step are scanned while the latest
        // ones may still be on their way, which keeps that scan out of the chain of waits.
        const std::uint32_t* ready = candidates.later;
        const std::size_t below = shared.doneBelow.load(std::memory_order_acquire);
        while (ready != candidates.first && *(ready - 1) >= below)
            --ready;
        // So is the separation sum over them, the costliest part of a step.
        Steering steering;
        scan(boid, candidates.first, ready, bodies.data(), steering, scratch);
        addPushes(boid, steering, scratch);
        if (!waitForEarlier(i, ready, candidates.later))
            return;
        scan(boid, ready, candidates.later, bodies.data(), steering, scratch);
        scan(boid, candidates.later, candidates.end, snapshot.data(), steering, scratch);
        saved[i] = {boid.x, boid.y, boid.velocity, 0};
        finishStep(boid, index, candidates, steering, dt, scratch, bodies.data(), snapshot.data());
        store(boid, index);
        saved[i].pairs = scratch.stepPairs;
        if (!lists.covers(index, xs[i], ys[i]))
            markBroken(i);
        markDone(i);
    }
}

UpdatePass::Candidates UpdatePass::candidatesOf(std::uint32_t index) const
{
    const std::uint32_t* const first = lists.begin(index);
    const std::uint32_t* const end = lists.end(index);
    return {first, std::lower_bound(first, end, index), end};
}

bool UpdatePass::waitForEarlier(std::size_t i, const std::uint32_t* first,
                                const std::uint32_t* last)
{
    // Boid i needs the new state of each of its earlier candidates, and of nobody else:
    // the latest of them are the ones still likely to be on their way.
    Shared& shared = *sharedSlot.shared;
    for (const std::uint32_t* hit = last; hit != first;)
    {
        const std::uint32_t other = *--hit;
        if (other < shared.doneBelow.load(std::memory_order_acquire))
            return true;
        waitUntil(
            [&]
            {
                return shared.done[other].load(std::memory_order_acquire) == shared.pass ||
                       shared.brokenAt.load(std::memory_order_acquire) < i;
            });
        if (shared.brokenAt.load(std::memory_order_acquire) < i)
            return false;
    }
    return true;
}

void UpdatePass::markBroken(std::size_t i)
{
    // The lowest index wins: everything after it is done again.
    std::atomic<std::size_t>& brokenAt = sharedSlot.shared->brokenAt;
    std::size_t first = brokenAt.load();
    while (i < first && !brokenAt.compare_exchange_weak(first, i))
    {
    }
}

void UpdatePass::markDone(std::size_t i)
{
    Shared& shared = *sharedSlot.shared;
    shared.done[i].store(shared.pass, std::memory_order_release);
    // Moves the mark past every boid done in a row from it, so that waits for boids far
    // behind need not look at them one by one.
    std::size_t below = shared.doneBelow.load(std::memory_order_acquire);
    const std::size_t count = shared.done.size();
    while (below < count && shared.done[below].load(std::memory_order_acquire) == shared.pass)
    {
        if (shared.doneBelow.compare_exchange_weak(below, below + 1, std::memory_order_acq_rel))
            ++below;
    }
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
    largestRadius = 0;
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
    found.assign((count + 63) / 64, 0);
    squaredDistances.resize(count);
    for (Scratch& scratch : scratches)
    {
        scratch.pushing.resize(count);
        scratch.aligned.resize(count);
        scratch.pairs = 0;
    }
    neighbours.resize(count);
}

void UpdatePass::buildGrid()
{
    const std::size_t count = xs.size();
    frame = CellFrame::over(xs.data(), ys.data(), count, largestRadius * cellMargin / reach);
    oneCell = infiniteRadius || !std::isfinite(frame.cellSize);
    if (oneCell)
        frame.columns = frame.rows = 1;

    cells.resize(static_cast<std::size_t>(frame.columns) * static_cast<std::size_t>(frame.rows));
    for (Cell& cell : cells)
    {
        cell.x.clear();
        cell.y.clear();
        cell.index.clear();
    }
    cellIndex.assign(count, -1);
    slotIndex.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        insert(static_cast<std::uint32_t>(i), cellOf(xs[i], ys[i]));
}

std::int32_t UpdatePass::cellOf(double x, double y) const
{
    if (oneCell)
        return 0;
    if (!isFinite(x, y))
        return -1;
    return frame.cellOf(x, y);
}

void UpdatePass::insert(std::uint32_t index, std::int32_t cell)
{
    cellIndex[index] = cell;
    if (cell < 0)
        return;
    Cell& target = cells[static_cast<std::size_t>(cell)];
    slotIndex[index] = static_cast<std::uint32_t>(target.index.size());
    target.x.push_back(xs[index]);
    target.y.push_back(ys[index]);
    target.index.push_back(index);
}

void UpdatePass::remove(std::uint32_t index)
{
    const std::int32_t cell = cellIndex[index];
    if (cell < 0)
        return;
    Cell& source = cells[static_cast<std::size_t>(cell)];
    const std::uint32_t slot = slotIndex[index];
    const std::uint32_t last = source.index.back();
    source.x[slot] = source.x.back();
    source.y[slot] = source.y.back();
    source.index[slot] = last;
    slotIndex[last] = slot;
    source.x.pop_back();
    source.y.pop_back();
    source.index.pop_back();
    cellIndex[index] = -1;
}

void UpdatePass::moveInGrid(std::uint32_t index)
{
    const std::int32_t cell = cellOf(xs[index], ys[index]);
    if (cell >= 0 && cell == cellIndex[index])
    {
        Cell& current = cells[static_cast<std::size_t>(cell)];
        current.x[slotIndex[index]] = xs[index];
        current.y[slotIndex[index]] = ys[index];
        return;
    }
    remove(index);
    insert(index, cell);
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

void UpdatePass::markCandidates(std::uint32_t index, double limit)
{
    const std::int32_t cell = cellIndex[index];
    if (cell < 0)
        return;
    const std::int32_t column = cell % frame.columns;
    const std::int32_t row = cell / frame.columns;
    for (std::int32_t r = std::max(0, row - reach); r <= std::min(frame.rows - 1, row + reach); ++r)
    {
        for (std::int32_t c = std::max(0, column - reach);
             c <= std::min(frame.columns - 1, column + reach); ++c)
        {
            const Cell& candidates =
                cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns) +
                      static_cast<std::size_t>(c)];
            const std::size_t count = candidates.index.size();
            double* distances = squaredDistances.data();
            squaredDistancesTo(xs[index], ys[index], candidates.x.data(), candidates.y.data(),
                               count, distances);
            for (std::size_t k = 0; k < count; ++k)
            {
                const std::uint32_t other = candidates.index[k];
                found[other >> 6] |= static_cast<std::uint64_t>(distances[k] <= limit)
                                     << (other & 63);
            }
        }
    }
    // Only identity decides which boid is itself; a boid on the same point still counts.
    found[index >> 6] &= ~(std::uint64_t{1} << (index & 63));
}

std::size_t UpdatePass::takeFound()
{
    std::size_t count = 0;
    takeSetBits(found.data(), found.size(),
                [&](std::uint32_t index) { neighbours[count++] = index; });
    return count;
}

void UpdatePass::step(Boid& boid, std::uint32_t index, double dt)
{
    markCandidates(index, scratches[0].limitsOf(boid).largest);
    const std::uint32_t* const first = neighbours.data();
    const std::uint32_t* const end = first + takeFound();
    steer(boid, index, {first, std::lower_bound(first, end, index), end}, dt, scratches[0],
          bodies.data(), bodies.data());
    store(boid, index);
    scratches[0].pairs += scratches[0].stepPairs;
    moveInGrid(index);
}

void UpdatePass::steer(Boid& boid, std::uint32_t index, const Candidates& candidates, double dt,
                       Scratch& scratch, const Body* earlier, const Body* later) const
{
    // Boids before this one have taken this pass's step; the ones after it have not.
    Steering steering;
    scan(boid, candidates.first, candidates.later, earlier, steering, scratch);
    scan(boid, candidates.later, candidates.end, later, steering, scratch);
    finishStep(boid, index, candidates, steering, dt, scratch, earlier, later);
}

void UpdatePass::scan(const Boid& boid, const std::uint32_t* first, const std::uint32_t* last,
                      const Body* base, Steering& steering, Scratch& scratch) const
{
    scanCandidates(boid.x, boid.y, scratch.limitsOf(boid), first, last, base, steering.sums,
                   scratch.aligned.data(), scratch.pushing.data());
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

void UpdatePass::finishStep(Boid& boid, std::uint32_t index, const Candidates& candidates,
                            Steering& steering, double dt, Scratch& scratch, const Body* earlier,
                            const Body* later) const
{
    const ScanSums& sums = steering.sums;
    const NeighbourLimits own = scratch.limitsOf(boid);
    const double x = boid.x;
    const double y = boid.y;
    const double* const aligned = scratch.aligned.data();
    // Where cohesion has the largest radius, as it does unless a boid's constants were
    // changed, its neighbours are the pairs counted.
    scratch.stepPairs = static_cast<std::uint64_t>(sums.cohesive);
    if (own.largest != own.cohesion)
    {
        scratch.stepPairs = 0;
        for (const std::uint32_t* hit = candidates.first; hit != candidates.end; ++hit)
        {
            const Body& other = (*hit < index ? earlier : later)[*hit];
            const double dx = x - other.x;
            const double dy = y - other.y;
            scratch.stepPairs += dx * dx + dy * dy <= own.largest ? 1 : 0;
        }
    }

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
    // Non-finite steps say nothing about the next pass; they leave the largest as it was.
    scratch.largestStep =
        std::max(scratch.largestStep, std::fabs(boid.x - x) + std::fabs(boid.y - y));
}
