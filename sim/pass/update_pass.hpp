#pragma once

// Only what the flock's users call: the sources, the sweep, the tuner and the threads, and
// the tuning values with them, are the implementation's (update_pass.cpp), out of the
// headers that the program's own files include.

#include "sim/model/boid.hpp"
#include "sim/pass/source_kind.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class NeighbourLists;

/// The flock's update pass: the same result as Boid::update on every boid in index order,
/// to the bit, but with each boid's neighbours found among a few candidates. The plan of a
/// pass walks the table of stages (source_table.hpp): the candidate lists where the policy
/// gives them the pass, on the threads the tuner chooses (ThreadTuner); where they give up,
/// the bounded grid on those threads; where it declines or gives up, as after a long frame,
/// the landing grid on those threads; and for whatever is left, or where no search can be
/// sized (an infinite radius), the grid kept current on one thread. Each is swept in index
/// order (Sweep). Keeps its buffers between passes. A copy takes the state of the pass but
/// starts its own threads; a pass moved from may only be assigned to or destroyed.
class UpdatePass
{
public:
    UpdatePass();
    ~UpdatePass();
    UpdatePass(const UpdatePass& other);
    UpdatePass& operator=(const UpdatePass& other);
    UpdatePass(UpdatePass&& other) noexcept;
    UpdatePass& operator=(UpdatePass&& other) noexcept;

    /// Runs every boid's motion step with frame time dt, in index order and in place.
    void run(std::vector<Boid>& boids, double dt);

    /// Threads for the pass: 1 runs it on the calling thread only; 0 (the default)
    /// chooses from the passes' measured times and the cores the process may use. The
    /// results are the same bits for every count.
    void setThreads(unsigned count);

    /// Threads the latest pass ran on.
    unsigned threadsUsed() const;

    /// Tells the pass the area the frame loop wraps positions to, so that a boid's wrap
    /// need not cost a new build of the lists.
    void setWrapArea(double width, double height);

    /// Pairs (boid, other boid within its largest radius) met in the latest pass.
    std::uint64_t neighbourPairs() const;

    /// Builds of the candidate lists so far.
    std::uint64_t listBuilds() const;

    /// Seconds spent building the candidate lists so far.
    double listBuildSeconds() const;

    /// Passes so far whose neighbours came from one of the grids for some of the boids.
    std::uint64_t gridPasses() const;

    /// Passes so far in which `source` stepped some boid, and the boids it stepped.
    std::uint64_t passesOn(SourceKind source) const;
    std::uint64_t boidsOn(SourceKind source) const;

    /// The candidate lists, for their size.
    const NeighbourLists& neighbourLists() const;

    /// For tests: every pass starts on `first` whatever the policy says, and hands the
    /// boids from `handOverAt` on to the source that takes over where it gives up (the
    /// lists to the bounded grid on several threads, or to the grid kept current; the
    /// bounded grid to the landing grid; the landing grid and the brute force to the grid
    /// kept current). No source of the pass
    /// then declines it for its cost, only where its searches cannot be made. The results
    /// are the same bits.
    void forcePath(SourceKind first, std::size_t handOverAt = noHandOver);

    static constexpr std::size_t noHandOver = std::numeric_limits<std::size_t>::max();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};
