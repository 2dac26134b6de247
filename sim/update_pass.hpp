#pragma once

#include "sim/boid.hpp"
#include "sim/bound_grid.hpp"
#include "sim/candidate_scan.hpp"
#include "sim/grid_search.hpp"
#include "sim/list_policy.hpp"
#include "sim/neighbour_lists.hpp"
#include "sim/steering.hpp"
#include "sim/strays.hpp"
#include "sim/thread_tuner.hpp"
#include "sim/threaded_schedule.hpp"
#include "sim/worker_pool.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

/// The largest double T with sqrt(T) <= radius, so that sqrt(q) <= radius exactly when
/// q <= T (sqrt is correctly rounded and monotone). Nothing qualifies for a NaN or
/// negative radius: the result is then -infinity.
double squaredThreshold(double radius);

/// How far the neighbour searches must reach for a largest radius `radius`: the radius
/// itself, except below the radii whose squares are normal doubles. There a squared
/// distance rounds to 0 or a subnormal, and pairs far wider apart than the radius pass its
/// threshold, as they do in the rules.
double searchRadius(double radius);

/// The flock's update pass: the same result as Boid::update on every boid in index order,
/// to the bit, but with each boid's neighbours found in one scan of a short candidate list
/// (NeighbourLists), reused over several passes (ListPolicy), with the few boids that have
/// left them since the build met as strays (Strays). Where no lists can be had, a grid of
/// where everyone is, searched with how far each boid may move (BoundGrid), finds them on
/// several threads, and a grid of cells kept current as the boids move (GridSearch) on one.
/// On several threads (ThreadedSchedule) the pass still gives the same bits; how many, the
/// pass's own times decide (ThreadTuner). Keeps its buffers between passes.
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
    void setWrapArea(double width, double height);

    /// Pairs (boid, other boid within its largest radius) met in the latest pass.
    std::uint64_t neighbourPairs() const { return pairs; }

    /// Builds of the candidate lists so far.
    std::uint64_t listBuilds() const { return builds; }

    /// Seconds spent building the candidate lists so far.
    double listBuildSeconds() const { return buildTime.count(); }

    /// Passes so far whose neighbours came from the grid for some of the boids.
    std::uint64_t gridPasses() const { return gridPassCount; }

    /// The candidate lists, for their size.
    const NeighbourLists& neighbourLists() const { return lists; }

private:
    /// What the scan of a threaded step's later candidates found, kept apart until the
    /// earlier candidates are in: the headings, the pushes as components, the cohesion
    /// offsets and the pairs.
    struct Later
    {
        ScanSums sums;
        std::vector<double> aligned;
        std::vector<Pushing> pushing;
        std::vector<Components> offsets;
        std::vector<Components> pushes;
        std::size_t pushCount = 0;
        std::uint64_t pairs = 0;

        void resize(std::size_t count);
    };

    /// What one thread keeps for the boids it steps.
    struct Scratch
    {
        std::vector<Pushing> pushing;
        std::vector<double> aligned;
        // Thresholds of the last boid whose constants were seen; every boid normally has
        // the same ones, so they are worked out once.
        NeighbourLimits limits;
        double limitsKey[4] = {};
        bool limitsValid = false;
        // Pairs within the largest radius: the latest step's, and those of the steps kept.
        std::uint64_t stepPairs = 0;
        std::uint64_t pairs = 0;
        // The earlier candidates of a threaded step that it waits for, and what its later
        // ones found.
        std::vector<std::uint32_t> near;
        Later later;
        // A boid's list with the strays near it, or its candidates from the bounded grid.
        std::vector<std::uint32_t> merged;
        BoundGrid::Search search;

        const NeighbourLimits& limitsOf(const Boid& boid);
    };

    /// The threads and their schedule; made anew for a copy of the pass.
    struct Shared
    {
        std::unique_ptr<WorkerPool> pool;
        ThreadedSchedule schedule;
    };

    /// Holds the shared part; a copy starts with none.
    struct SharedSlot
    {
        SharedSlot() = default;
        SharedSlot(const SharedSlot&) {}
        SharedSlot& operator=(const SharedSlot&) { return *this; }
        std::unique_ptr<Shared> shared;
    };

    /// A boid's state before a threaded step, to undo it.
    struct Saved
    {
        double x;
        double y;
        PolarVector velocity;
        std::uint64_t pairs;
    };

    /// A boid's candidates in index order, split at the boid itself: the earlier ones are
    /// [first, mine), the later ones [later, end); the boid itself, where its list holds
    /// it, is between.
    struct Candidates
    {
        const std::uint32_t* first;
        const std::uint32_t* mine;
        const std::uint32_t* later;
        const std::uint32_t* end;
    };

    /// A step's sums so far: the scans', and the separation term over the pushes found.
    struct Steering
    {
        ScanSums sums;
        SeparationSum separation;
        std::size_t pushesAdded = 0;
        // Pairs within the largest radius, where that is not cohesion's.
        std::uint64_t pairs = 0;
    };

    void load(const std::vector<Boid>& boids);
    /// The pass from the lists, on the threads chosen: how many boids, from the first, it
    /// stepped; the grid does the rest.
    std::size_t runWithLists(std::vector<Boid>& boids, double dt, unsigned threads);
    /// The pass from the bounded grid on `threads` threads, from boid `from` on: how many
    /// boids, from the first, have stepped; the grid on one thread does the rest.
    std::size_t runBounded(std::vector<Boid>& boids, double dt, unsigned threads, std::size_t from);
    /// How far each boid from `from` on may move in the bounded grid's pass of frame time dt;
    /// false where the last pass tells nothing of that.
    bool setStepBounds(double dt, std::size_t from);
    /// Whether the lists hold every boid, building them where they do not; boids before
    /// `from` have taken their steps.
    bool listsReady(double dt, unsigned threads, std::size_t from);
    /// The largest finite step in `steps`.
    double largestStep() const;
    /// The largest step of the latest pass, but for the few boids the strays can take.
    double typicalLargestStep();
    void forgetLists();
    /// How far boid k is expected to move at most in a pass of frame time dt.
    double expectedStepOf(std::size_t k, double dt) const;
    /// Boid k's last step at frame time dt, with room for its speeding up; not finite where
    /// the last pass says nothing.
    double ownStepOf(std::size_t k, double dt) const;
    unsigned threadsFor(std::size_t count);
    /// Steps the boids from `from` on, until one breaks the lists: how many boids from the
    /// first have stepped.
    std::size_t runListed(std::vector<Boid>& boids, double dt, std::size_t from);
    std::size_t runThreaded(std::vector<Boid>& boids, double dt, unsigned threads, std::size_t from,
                            bool takeSnapshot = true);
    /// The most a boid may move in the coming threaded pass, for the boids after it.
    void setStepBound(double dt);
    /// Whether a threaded step keeps to what the boids after it counted on.
    bool keepsToItsBound(const Boid& boid, std::uint32_t index, double step) const;
    /// The square of the reach plus `bound`, with a margin for rounding.
    double nearSquared(double bound) const;
    WorkerPool& poolOf(unsigned threads);
    void work(unsigned worker, std::vector<Boid>& boids, double dt);
    std::size_t keepThreadedSteps(std::vector<Boid>& boids, std::size_t from);
    void runGrid(std::vector<Boid>& boids, std::size_t from, double dt);

    /// Boid `index`'s candidates: its list, with the strays near it where `positions` has
    /// them.
    Candidates candidatesOf(std::uint32_t index, const Body* positions, Scratch& scratch) const;
    /// The whole step of one boid: its earlier candidates read from `earlier`, its later
    /// ones from `later`. How far the boid moved.
    double steer(Boid& boid, const Candidates& candidates, double dt, Scratch& scratch,
                 const Body* earlier, const Body* later) const;
    /// Scans the candidates [first, last) of `boid` into the sums, in their order.
    void scan(const Boid& boid, const std::uint32_t* first, const std::uint32_t* last,
              const Body* base, Steering& steering, Scratch& scratch) const;
    static std::uint64_t pairsOf(const Boid& boid, const std::uint32_t* first,
                                 const std::uint32_t* last, const Body* base,
                                 const NeighbourLimits& limits);
    /// Scans a threaded step's later candidates into the scratch's Later.
    void scanLater(const Boid& boid, const Candidates& candidates, Scratch& scratch) const;
    /// Adds what the later candidates found after what the earlier ones found.
    void joinLater(const Boid& boid, Steering& steering, Scratch& scratch) const;
    /// Adds the pushes found since the last call to the separation term, in their order.
    void addPushes(const Boid& boid, Steering& steering, const Scratch& scratch) const;
    /// The rules and the move, once every candidate has been scanned: how far the boid
    /// moved.
    double finishStep(Boid& boid, Steering& steering, double dt, Scratch& scratch) const;
    void store(const Boid& boid, std::uint32_t index);

    // Current positions and headings, kept in step with the boids as they move.
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<Body> bodies;
    // The bodies as they were when a threaded pass began, and each boid's state before
    // its threaded step.
    std::vector<Body> snapshot;
    std::vector<Saved> saved;
    // How far each boid moved in the latest pass, and that pass's frame time.
    std::vector<double> steps;
    double stepsDt = 0;
    // The steps, or the bounds, sorted far enough for one of them.
    std::vector<double> stepOrder;
    // In a threaded pass, no boid's kept step is longer than the bound, so that an earlier
    // candidate whose squared distance is above the limit is no neighbour after its step.
    double stepBound = 0;
    double nearLimit = 0;
    // How far the searches reach (searchRadius of the largest neighbour radius of any
    // boid), and whether a radius is infinite.
    double reach = 0;
    bool infiniteRadius = false;

    NeighbourLists lists;
    Strays strays;
    // The square of the distance within which a stray may come near a boid in a pass.
    double strayLimit = 0;
    ListPolicy policy;
    NeighbourLists::WrapArea wrapArea;
    bool wrapAreaKnown = false;
    std::uint64_t builds = 0;
    std::chrono::duration<double> buildTime{0};
    // Builds of the lists in the middle of one pass, after more boids broke them than can
    // stray, before the grid does the rest; and builds of any kind in one pass, where every
    // boid's step leaves lists sized for the motion seen before it.
    static constexpr int maxRebuildsPerPass = 2;
    static constexpr std::uint64_t maxBuildsPerPass = 16;

    // While the bounded grid gives the threaded pass its candidates, and each boid's bound.
    BoundGrid boundGrid;
    bool bounded = false;
    std::vector<double> stepBounds;
    // Boids that moved further than their bounds in one pass, before the grid on one thread
    // does the rest: each costs the boids after it their steps.
    static constexpr int maxBoundedRounds = 512;

    GridSearch grid;
    std::vector<std::uint32_t> found;
    std::uint64_t gridPassCount = 0;

    // One per thread; the first is the calling thread's.
    std::vector<Scratch> scratches = std::vector<Scratch>(1);
    unsigned threadSetting = 0;
    unsigned lastThreads = 1;
    ThreadTuner tuner;
    SharedSlot sharedSlot;

    std::uint64_t pairs = 0;
};
