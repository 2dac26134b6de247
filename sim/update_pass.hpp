#pragma once

#include "sim/boid.hpp"
#include "sim/candidate_scan.hpp"
#include "sim/cell_frame.hpp"
#include "sim/neighbour_lists.hpp"
#include "sim/steering.hpp"
#include "sim/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

/// The largest double T with sqrt(T) <= radius, so that sqrt(q) <= radius exactly when
/// q <= T (sqrt is correctly rounded and monotone). Nothing qualifies for a NaN or
/// negative radius: the result is then -infinity.
double squaredThreshold(double radius);

/// The flock's update pass: the same result as Boid::update on every boid in index order,
/// to the bit, but with each boid's neighbours found in one scan of a short candidate list
/// (NeighbourLists), reused over many passes. Where no lists can be had (an infinite
/// radius, coordinates beyond the lists' margins) a grid of cells, kept current as the
/// boids move, finds them instead. Keeps its buffers between passes.
///
/// With the lists known, the pass can run on several threads and still give the same
/// bits: boid i waits for each of its earlier candidates' new state and reads its later
/// ones as they were when the pass began. Where a boid moves too far for the lists, the
/// steps of the boids after it are undone and done again by the grid.
class UpdatePass
{
public:
    /// Runs every boid's motion step with frame time dt, in index order and in place.
    void run(std::vector<Boid>& boids, double dt);

    /// Threads for the pass: 1 runs it on the calling thread only; 0 (the default)
    /// chooses from the flock's size and the machine's cores. The results are the same
    /// bits for every count.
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

    /// The candidate lists, for their size.
    const NeighbourLists& neighbourLists() const { return lists; }

private:
    /// The boids whose positions fall into one cell, in no particular order.
    struct Cell
    {
        std::vector<double> x;
        std::vector<double> y;
        std::vector<std::uint32_t> index;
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
        // The largest distance (|dx| + |dy|) a boid moved in the latest pass.
        double largestStep = 0;

        const NeighbourLimits& limitsOf(const Boid& boid);
    };

    /// What the threads of one pass share; made anew for a copy of the pass.
    struct Shared
    {
        std::unique_ptr<WorkerPool> pool;
        // On cache lines of their own: every thread takes work from the first and reads
        // the others at every boid, and a line shared by two would bounce between the
        // cores at every change of either.
        alignas(64) std::atomic<std::size_t> next{0};
        // Every boid below it has taken its step.
        alignas(64) std::atomic<std::size_t> doneBelow{0};
        // The first boid whose step left the lists' cover; the count if none.
        alignas(64) std::atomic<std::size_t> brokenAt{0};
        // done[i] == pass once boid i has taken this pass's step; counting passes spares
        // clearing the flags before each one.
        std::vector<std::atomic<std::uint32_t>> done;
        std::uint32_t pass = 0;
    };

    /// A boid's state before a threaded step, to undo it.
    struct Saved
    {
        double x;
        double y;
        PolarVector velocity;
        std::uint64_t pairs;
    };

    /// Holds the shared part; a copy starts with none.
    struct SharedSlot
    {
        SharedSlot() = default;
        SharedSlot(const SharedSlot&) {}
        SharedSlot& operator=(const SharedSlot&) { return *this; }
        std::unique_ptr<Shared> shared;
    };

    // The lists' skin, as a share of the largest radius.
    static constexpr double skinShare = 0.1;
    // The automatic choice of threads.
    static constexpr std::size_t minBoidsForThreads = 500;
    static constexpr std::size_t boidsPerThread = 150;
    static constexpr unsigned maxAutomaticThreads = 8;

    void load(const std::vector<Boid>& boids);
    bool listsReadyAtStart();
    unsigned threadsFor(std::size_t count) const;
    std::size_t runListed(std::vector<Boid>& boids, double dt);
    std::size_t runThreaded(std::vector<Boid>& boids, double dt, unsigned threads);
    WorkerPool& poolOf(unsigned threads);
    void work(unsigned worker, std::vector<Boid>& boids, double dt);
    bool waitForEarlier(std::size_t i, const std::uint32_t* first, const std::uint32_t* last);
    void markBroken(std::size_t i);
    void markDone(std::size_t i);
    std::size_t keepThreadedSteps(std::vector<Boid>& boids);
    void afterBreak();
    void afterWholePass();
    void buildGrid();
    void step(Boid& boid, std::uint32_t index, double dt);
    /// A boid's candidates in index order, split at the boid itself.
    struct Candidates
    {
        const std::uint32_t* first;
        const std::uint32_t* later;
        const std::uint32_t* end;
    };

    Candidates candidatesOf(std::uint32_t index) const;
    /// The whole step of one boid: its earlier candidates read from `earlier`, its later
    /// ones from `later`.
    void steer(Boid& boid, std::uint32_t index, const Candidates& candidates, double dt,
               Scratch& scratch, const Body* earlier, const Body* later) const;
    /// A step's sums so far: the scans', and the separation term over the pushes found.
    struct Steering
    {
        ScanSums sums;
        SeparationSum separation;
        std::size_t pushesAdded = 0;
    };

    /// Scans the candidates [first, last) of `boid` into the sums, in their order.
    void scan(const Boid& boid, const std::uint32_t* first, const std::uint32_t* last,
              const Body* base, Steering& steering, Scratch& scratch) const;
    /// Adds the pushes found since the last call to the separation term, in their order.
    void addPushes(const Boid& boid, Steering& steering, const Scratch& scratch) const;
    /// The rules and the move, once every candidate has been scanned.
    void finishStep(Boid& boid, std::uint32_t index, const Candidates& candidates,
                    Steering& steering, double dt, Scratch& scratch, const Body* earlier,
                    const Body* later) const;
    void store(const Boid& boid, std::uint32_t index);
    void markCandidates(std::uint32_t index, double limit);
    std::size_t takeFound();
    std::int32_t cellOf(double x, double y) const;
    void insert(std::uint32_t index, std::int32_t cell);
    void remove(std::uint32_t index);
    void moveInGrid(std::uint32_t index);

    // Current positions and headings, kept in step with the boids as they move.
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<Body> bodies;
    // The bodies as they were when a threaded pass began, and each boid's state before
    // its threaded step.
    std::vector<Body> snapshot;
    std::vector<Saved> saved;
    // The largest neighbour radius of any boid, and whether one is infinite.
    double largestRadius = 0;
    bool infiniteRadius = false;

    NeighbourLists lists;
    NeighbourLists::WrapArea wrapArea;
    bool wrapAreaKnown = false;
    std::uint64_t builds = 0;
    std::chrono::duration<double> buildTime{0};
    // Passes the latest lists have lasted, and how many passes the grid runs before lists
    // that broke within their first pass are tried again.
    std::uint64_t passesSinceBuild = 0;
    std::uint32_t gridPassesLeft = 0;
    std::uint32_t gridPassesBackOff = 0;
    static constexpr std::uint32_t maxGridPasses = 63;

    // One per thread; the first is the calling thread's.
    std::vector<Scratch> scratches = std::vector<Scratch>(1);
    unsigned threadSetting = 0;
    unsigned lastThreads = 1;
    SharedSlot sharedSlot;

    // The grid: cells at least as wide as the largest radius, so that every neighbour of a
    // boid lies in the 3 x 3 cells around it. Positions outside the grid's area are clamped
    // into its border cells, which keeps that property. A boid with a NaN or infinite
    // coordinate is in no cell: with finite radii it is nobody's neighbour. With an
    // infinite radius everything goes into one cell.
    bool oneCell = false;
    CellFrame frame;
    std::vector<Cell> cells;
    std::vector<std::int32_t> cellIndex;
    std::vector<std::uint32_t> slotIndex;

    // The neighbours of one scan as a bitmap over indices, so that they are read back in
    // index order whichever cells they came from.
    std::vector<std::uint64_t> found;
    std::vector<double> squaredDistances;
    std::vector<std::uint32_t> neighbours;

    std::uint64_t pairs = 0;
};
