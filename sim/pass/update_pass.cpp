#include "sim/pass/update_pass.hpp"

#include "sim/threads/usable_cores.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

void UpdatePass::run(std::vector<Boid>& boids, double dt)
{
    bodies.load(boids);
    sweep.startPass();
    ++passCount;
    gridThisPass = false;
    lastThreads = 1;
    const std::size_t count = boids.size();
    const std::size_t end = forced ? std::min(count, forcedHandOver) : count;
    std::size_t i = 0;
    if (bodies.infiniteRadius || !std::isfinite(bodies.reach))
    {
        // No search can be sized: every boid is in the one cell of the grid kept current.
        lists.forget();
    }
    else
    {
        const unsigned threads = threadsFor(count);
        const SourceKind first =
            forced ? forcedFirst
                   : (lists.turn(bodies.reach, dt) ? SourceKind::lists : SourceKind::boundGrid);
        if (first == SourceKind::lists)
            i = runLists(boids, dt, threads, end);
        // The bounded grid is for threads: on one, the grid kept current costs less.
        const bool boundedTurn = first == SourceKind::boundGrid
                                     ? forced || threads > 1
                                     : first == SourceKind::lists && threads > 1;
        if (boundedTurn)
            i = runBounded(boids, dt, threads, i, first == SourceKind::boundGrid ? end : count);
    }
    // Whatever is left, the grid kept current does on one thread: it never gives up.
    sweepWith(grid, SourceKind::currentGrid, boids, dt, 1, i, count);
    gridPassCount += gridThisPass ? 1 : 0;
    pairs = sweep.pairs();
    lists.moved(bodies, dt);
    bodies.stepsDt = dt;
}

void UpdatePass::forcePath(SourceKind first, std::size_t handOverAt)
{
    forced = true;
    forcedFirst = first;
    forcedHandOver = handOverAt;
}

std::size_t UpdatePass::runLists(std::vector<Boid>& boids, double dt, unsigned threads,
                                 std::size_t end)
{
    const Clock::time_point start = Clock::now();
    const double buildSecondsBefore = lists.buildSeconds();
    const std::size_t stepped = sweepWith(lists, SourceKind::lists, boids, dt, threads, 0, end);
    lists.endPass(stepped == end);
    // Only passes the lists lasted without a repair tell how fast a count of threads is;
    // the builds, which come every few passes, are left out of the time.
    if (threadSetting == 0 && stepped == boids.size() && sweep.repairs() == 0)
        tuner.measured(threads, secondsSince(start) - (lists.buildSeconds() - buildSecondsBefore));
    return stepped;
}

std::size_t UpdatePass::runBounded(std::vector<Boid>& boids, double dt, unsigned threads,
                                   std::size_t from, std::size_t end)
{
    // Frames so long that the lists cannot last them would otherwise leave the pass to one
    // thread, and so make the next frame longer still.
    const Clock::time_point start = Clock::now();
    const std::size_t stepped =
        sweepWith(bounded, SourceKind::boundGrid, boids, dt, threads, from, end);
    if (threadSetting == 0 && from == 0 && stepped == boids.size())
        tuner.measured(threads, secondsSince(start));
    return stepped;
}

template <typename Source>
std::size_t UpdatePass::sweepWith(Source& source, SourceKind kind, std::vector<Boid>& boids,
                                  double dt, unsigned threads, std::size_t from, std::size_t end)
{
    if (from >= end)
        return from;
    PassContext pass;
    pass.dt = dt;
    pass.number = passCount;
    if (threads > 1)
    {
        // Where there are no threads the pool has no helpers, and the calling thread does
        // it all.
        WorkerPool& threadPool = poolOf(threads);
        pass.workers = std::min(threads, threadPool.helpers() + 1);
        pass.pool = pass.workers > 1 ? &threadPool : nullptr;
    }
    const std::size_t stepped = sweep.run(source, boids, bodies, pass, from, end);
    if (stepped > from)
    {
        lastThreads = std::max(lastThreads, pass.workers);
        ++sourcePasses[index(kind)];
        sourceBoids[index(kind)] += stepped - from;
        gridThisPass = gridThisPass || kind != SourceKind::lists;
    }
    return stepped;
}

unsigned UpdatePass::threadsFor(std::size_t count)
{
    if (threadSetting != 0)
        return threadSetting;
    return tuner.choose(count, WorkerPool::cores());
}

WorkerPool& UpdatePass::poolOf(unsigned threads)
{
    // One pool, grown to the most threads asked for: a count tried now and then costs no
    // threads started and stopped, nor the memory the C library keeps for each new one.
    // Where the system refuses a thread, the pass goes on with those it has and asks again
    // only now and then.
    std::unique_ptr<WorkerPool>& held = pool.held();
    if (!held)
        held = std::make_unique<WorkerPool>(0);
    const Clock::time_point now = Clock::now();
    const bool mayAsk = !threadsRefused || std::chrono::duration<double>(now - refusedAt).count() >
                                               tuning::threads::retryRefusedSeconds;
    if (held->helpers() + 1 < threads && mayAsk)
    {
        threadsRefused = !held->grow(threads - 1);
        refusedAt = now;
    }
    return *held;
}
