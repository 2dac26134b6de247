#pragma once

#include "sim/model/boid.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/pass/sweep.hpp"
#include "sim/sources/bound_source.hpp"
#include "sim/sources/grid_source.hpp"
#include "sim/sources/list_source.hpp"
#include "sim/threads/thread_tuner.hpp"
#include "sim/threads/usable_cores.hpp"
#include "sim/threads/worker_pool.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

/// The candidate sources a pass can sweep with (candidate_source.hpp).
enum class SourceKind
{
    lists,       // the candidate lists with their strays (ListSource)
    boundGrid,   // the grid searched with each boid's bound, for threads (BoundSource)
    currentGrid, // the grid kept current, on one thread (GridSource)
};

/// The flock's update pass: the same result as Boid::update on every boid in index order,
/// to the bit, but with each boid's neighbours found among a few candidates. The plan of a
/// pass: the candidate lists where the policy gives them the pass, on the threads the
/// tuner chooses (ThreadTuner); where they give up, the bounded grid on those threads; and
/// for whatever is left, or where no search can be sized (an infinite radius), the grid
/// kept current on one thread. Each is swept in index order (Sweep). Keeps its buffers
/// between passes.
class UpdatePass
{
public:
    /// Runs every boid's motion step with frame time dt, in index order and in place.
    void run(std::vector<Boid>& boids, double dt);

    /// Threads for the pass: 1 runs it on the calling thread only; 0 (the default)
    /// chooses from the passes' measured times and the cores the process may use. The
    /// results are the same bits for every count.
    void setThreads(unsigned count) { threadSetting = count; }

    /// Threads the latest pass ran on.
    unsigned threadsUsed() const { return lastThreads; }

    /// Tells the pass the area the frame loop wraps positions to, so that a boid's wrap
    /// need not cost a new build of the lists.
    void setWrapArea(double width, double height) { lists.setWrapArea(width, height); }

    /// Pairs (boid, other boid within its largest radius) met in the latest pass.
    std::uint64_t neighbourPairs() const { return pairs; }

    /// Builds of the candidate lists so far.
    std::uint64_t listBuilds() const { return lists.builds(); }

    /// Seconds spent building the candidate lists so far.
    double listBuildSeconds() const { return lists.buildSeconds(); }

    /// Passes so far whose neighbours came from one of the grids for some of the boids.
    std::uint64_t gridPasses() const { return gridPassCount; }

    /// Passes so far in which `source` stepped some boid, and the boids it stepped.
    std::uint64_t passesOn(SourceKind source) const { return sourcePasses[index(source)]; }
    std::uint64_t boidsOn(SourceKind source) const { return sourceBoids[index(source)]; }

    /// The candidate lists, for their size.
    const NeighbourLists& neighbourLists() const { return lists.lists(); }

    /// For tests: every pass starts on `first` whatever the policy says, and hands the
    /// boids from `handOverAt` on to the source that takes over where it gives up (the
    /// lists to the bounded grid on several threads, or to the grid kept current; the
    /// bounded grid to the grid kept current). The results are the same bits.
    void forcePath(SourceKind first, std::size_t handOverAt = noHandOver);

    static constexpr std::size_t noHandOver = std::numeric_limits<std::size_t>::max();

private:
    static std::size_t index(SourceKind source) { return static_cast<std::size_t>(source); }

    std::size_t runLists(std::vector<Boid>& boids, double dt, unsigned threads, std::size_t end);
    std::size_t runBounded(std::vector<Boid>& boids, double dt, unsigned threads, std::size_t from,
                           std::size_t end);
    /// Sweeps `source` over the boids [from, end) on `threads` threads: how many boids from
    /// the first have stepped.
    template <typename Source>
    std::size_t sweepWith(Source& source, SourceKind kind, std::vector<Boid>& boids, double dt,
                          unsigned threads, std::size_t from, std::size_t end);
    unsigned threadsFor(std::size_t count);
    WorkerPool& poolOf(unsigned threads);

    PassBodies bodies;
    ListSource lists;
    BoundSource bounded;
    GridSource grid;
    Sweep sweep;

    unsigned threadSetting = 0;
    unsigned lastThreads = 1;
    ThreadTuner tuner{idleCores};
    FreshOnCopy<WorkerPool> pool;
    // Whether the system refused the last thread asked for, and when.
    bool threadsRefused = false;
    std::chrono::steady_clock::time_point refusedAt;

    bool forced = false;
    SourceKind forcedFirst = SourceKind::lists;
    std::size_t forcedHandOver = noHandOver;

    std::uint64_t passCount = 0;
    std::uint64_t gridPassCount = 0;
    bool gridThisPass = false;
    std::uint64_t sourcePasses[3] = {};
    std::uint64_t sourceBoids[3] = {};
    std::uint64_t pairs = 0;
};
