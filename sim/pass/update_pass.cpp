#include "sim/pass/update_pass.hpp"

#include "sim/pass/source_table.hpp"
#include "sim/pass/sweep_templates.hpp"
#include "sim/threads/thread_tuner.hpp"
#include "sim/threads/usable_cores.hpp"
#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// One of each source, in the table's order.
using Sources = SourceClasses<std::tuple>;

template <typename Visit, std::size_t... kinds>
std::size_t withSourceOf(SourceKind kind, Sources& sources, Visit&& visit,
                         std::index_sequence<kinds...>)
{
    std::size_t result = 0;
    static_cast<void>(
        ((indexOf(kind) == kinds && (result = visit(std::get<kinds>(sources)), true)) || ...));
    return result;
}

/// visit(the source of `kind`).
template <typename Visit> std::size_t withSource(SourceKind kind, Sources& sources, Visit&& visit)
{
    return withSourceOf(kind, sources, std::forward<Visit>(visit),
                        std::make_index_sequence<sourceCount>());
}

/// The bit of `stage` in a pass's mix for the tuner, which weighs only passes of one mix
/// against each other: a bit for each source that stepped boids in the pass. The grid kept
/// current shares the bounded grid's, as the boids that the bounded grid takes on threads,
/// the grid kept current takes on one: which of them a pass meets is the count's doing, and
/// is what the count is timed by. The landing grid has its own: over one frame the two
/// threaded grids' passes cost from a quarter to twice each other's (forced on 12 threads,
/// 20,000 and 50,000 boids, frames of 0.02 to 1.2 s), and after a stall they take turns as
/// the bounded grid gives up and leaves passes to the landing grid: weighed together, a
/// try of fewer threads that met the cheaper turns looked as fast.
constexpr std::size_t mixBitOf(const Stage& stage)
{
    return std::size_t{1} << indexOf(stage.kind == SourceKind::currentGrid ? SourceKind::boundGrid
                                                                           : stage.kind);
}

static_assert((std::size_t{1} << sourceCount) <= ThreadTuner::sourceMixes,
              "every set of sources a pass can step boids on is a mix the tuner tells apart");

} // namespace

class UpdatePass::Impl
{
public:
    void run(std::vector<Boid>& boids, double dt);

    ListSource& lists() { return std::get<ListSource>(sources); }
    const ListSource& lists() const { return std::get<ListSource>(sources); }

    unsigned threadSetting = 0;
    unsigned lastThreads = 1;

    bool forced = false;
    SourceKind forcedFirst = SourceKind::lists;
    std::size_t forcedHandOver = noHandOver;

    std::uint64_t gridPassCount = 0;
    std::array<std::uint64_t, sourceCount> sourcePasses = {};
    std::array<std::uint64_t, sourceCount> sourceBoids = {};
    std::uint64_t pairs = 0;

private:
    /// Whether `stage` takes the boids left in this pass; `forcedHere` where forcePath
    /// begins on it.
    bool takes(const Stage& stage, bool sized, unsigned threads, bool forcedHere, double dt);
    /// A stage's sweep of the boids [from, end) on `threads` threads: how many boids from the
    /// first have stepped.
    template <typename Source>
    std::size_t take(Source& source, std::vector<Boid>& boids, double dt, unsigned threads,
                     std::size_t from, std::size_t end);
    std::size_t take(ListSource& source, std::vector<Boid>& boids, double dt, unsigned threads,
                     std::size_t from, std::size_t end);
    template <typename Source>
    std::size_t sweepWith(Source& source, std::vector<Boid>& boids, double dt, unsigned threads,
                          std::size_t from, std::size_t end);
    unsigned threadsFor(std::size_t count);
    WorkerPool& poolOf(unsigned threads);

    PassBodies bodies;
    Sources sources;
    Sweep sweep;

    ThreadTuner tuner{idleCores};
    FreshOnCopy<WorkerPool> pool;
    // Whether the system refused the last thread asked for, and when.
    bool threadsRefused = false;
    std::chrono::steady_clock::time_point refusedAt;

    std::uint64_t passCount = 0;
    bool gridThisPass = false;
    // Whether a stage that runs on the pass's threads stepped boids.
    bool onThreadsThisPass = false;
    // The pass's mix for the tuner: mixBitOf each stage that stepped boids.
    std::size_t sourceMix = 0;
};

void UpdatePass::Impl::run(std::vector<Boid>& boids, double dt)
{
    bodies.load(boids);
    sweep.startPass();
    ++passCount;
    gridThisPass = false;
    onThreadsThisPass = false;
    sourceMix = 0;
    lastThreads = 1;
    const std::size_t count = boids.size();
    const bool sized = !bodies.infiniteRadius && std::isfinite(bodies.reach);
    // No search can be sized: the lists start afresh once one can.
    if (!sized)
        lists().forget();
    const unsigned threads = sized ? threadsFor(count) : 1;
    const Clock::time_point began = Clock::now();
    const double buildSecondsBefore = lists().buildSeconds();
    // Each stage takes the boids that the ones before it left, if it has what it needs, up
    // to where it gives up; the last never gives up.
    const SourceKind start = forced ? forcedFirst : stages.front().kind;
    std::size_t i = 0;
    for (SourceKind kind = start; kind != SourceKind::count; kind = stageOf(kind).takesOver)
    {
        const Stage& stage = stageOf(kind);
        const bool forcedHere = forced && kind == forcedFirst;
        if (!takes(stage, sized, threads, forcedHere, dt))
            continue;
        const bool handsOver = forcedHere && stage.takesOver != SourceKind::count;
        const std::size_t end = handsOver ? std::min(count, forcedHandOver) : count;
        const unsigned on = stage.runs == Runs::onThreads ? threads : 1;
        i = withSource(kind, sources,
                       [&](auto& source) { return take(source, boids, dt, on, i, end); });
    }
    // Every pass the tuner chose the threads of tells it how fast they were, whichever
    // sources served it and wherever they handed over: its mix, of those sources and of the
    // frame's length, says which passes it is weighed with. The builds of the lists, which
    // come every few passes, are left out. A pass whose sources all declined the threads says
    // so (ThreadTuner::declined): weighed as a try's, the one thread's passes after a long
    // frame would walk the count down to one, and the threads would not be there once the
    // searches shrink enough again.
    if (sized && threadSetting == 0)
    {
        const double seconds = secondsSince(began) - (lists().buildSeconds() - buildSecondsBefore);
        const std::size_t mix = ThreadTuner::mixOf(sourceMix, dt);
        if (threads <= 1 || onThreadsThisPass)
            tuner.measured(threads, mix, seconds);
        else
            tuner.declined(threads, mix, seconds);
    }
    gridPassCount += gridThisPass ? 1 : 0;
    pairs = sweep.pairs();
    lists().moved(bodies, dt);
    bodies.stepsDt = dt;
}

bool UpdatePass::Impl::takes(const Stage& stage, bool sized, unsigned threads, bool forcedHere,
                             double dt)
{
    if (holds(stage.needs, Need::sizedReach) && !sized)
        return false;
    if (forcedHere)
        return true;
    if (holds(stage.needs, Need::threads) && threads <= 1)
        return false;
    return !holds(stage.needs, Need::listsTurn) || lists().turn(bodies.reach, dt);
}

template <typename Source>
std::size_t UpdatePass::Impl::take(Source& source, std::vector<Boid>& boids, double dt,
                                   unsigned threads, std::size_t from, std::size_t end)
{
    return sweepWith(source, boids, dt, threads, from, end);
}

std::size_t UpdatePass::Impl::take(ListSource& source, std::vector<Boid>& boids, double dt,
                                   unsigned threads, std::size_t from, std::size_t end)
{
    const std::size_t stepped = sweepWith(source, boids, dt, threads, from, end);
    source.endPass(stepped == end);
    return stepped;
}

template <typename Source>
std::size_t UpdatePass::Impl::sweepWith(Source& source, std::vector<Boid>& boids, double dt,
                                        unsigned threads, std::size_t from, std::size_t end)
{
    if (from >= end)
        return from;
    PassContext pass;
    pass.dt = dt;
    pass.number = passCount;
    pass.forced = forced;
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
        constexpr const Stage& stage = stageOf<Source>();
        lastThreads = std::max(lastThreads, pass.workers);
        ++sourcePasses[indexOf(stage.kind)];
        sourceBoids[indexOf(stage.kind)] += stepped - from;
        gridThisPass = gridThisPass || stage.grid;
        onThreadsThisPass = onThreadsThisPass || stage.runs == Runs::onThreads;
        sourceMix |= mixBitOf(stage);
    }
    return stepped;
}

unsigned UpdatePass::Impl::threadsFor(std::size_t count)
{
    if (threadSetting != 0)
        return threadSetting;
    return tuner.choose(count, WorkerPool::cores());
}

WorkerPool& UpdatePass::Impl::poolOf(unsigned threads)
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

UpdatePass::UpdatePass() : impl(std::make_unique<Impl>()) {}

UpdatePass::~UpdatePass() = default;

UpdatePass::UpdatePass(const UpdatePass& other) : impl(std::make_unique<Impl>(*other.impl)) {}

UpdatePass& UpdatePass::operator=(const UpdatePass& other)
{
    if (this == &other)
        return *this;
    if (impl)
        *impl = *other.impl;
    else
        impl = std::make_unique<Impl>(*other.impl);
    return *this;
}

UpdatePass::UpdatePass(UpdatePass&& other) noexcept = default;

UpdatePass& UpdatePass::operator=(UpdatePass&& other) noexcept = default;

void UpdatePass::run(std::vector<Boid>& boids, double dt)
{
    impl->run(boids, dt);
}

void UpdatePass::setThreads(unsigned count)
{
    impl->threadSetting = count;
}

unsigned UpdatePass::threadsUsed() const
{
    return impl->lastThreads;
}

void UpdatePass::setWrapArea(double width, double height)
{
    impl->lists().setWrapArea(width, height);
}

std::uint64_t UpdatePass::neighbourPairs() const
{
    return impl->pairs;
}

std::uint64_t UpdatePass::listBuilds() const
{
    return impl->lists().builds();
}

double UpdatePass::listBuildSeconds() const
{
    return impl->lists().buildSeconds();
}

std::uint64_t UpdatePass::gridPasses() const
{
    return impl->gridPassCount;
}

std::uint64_t UpdatePass::passesOn(SourceKind source) const
{
    return impl->sourcePasses[indexOf(source)];
}

std::uint64_t UpdatePass::boidsOn(SourceKind source) const
{
    return impl->sourceBoids[indexOf(source)];
}

const NeighbourLists& UpdatePass::neighbourLists() const
{
    return impl->lists().lists();
}

void UpdatePass::forcePath(SourceKind first, std::size_t handOverAt)
{
    impl->forced = true;
    impl->forcedFirst = first;
    impl->forcedHandOver = handOverAt;
}
