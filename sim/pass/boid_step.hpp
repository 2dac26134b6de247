#pragma once

// One boid's whole exact step, given its candidates split at itself and the bodies to read
// them from: the scans, the later candidates kept apart and joined, the pushes, the rules
// and the move. It knows nothing of where the candidates came from, nor of threads.
//
// Guarantee: the step gives Boid::update's bits, to the last one, whenever the candidates
// hold, in ascending index order, every boid within the boid's largest radius (the earlier
// ones read after their steps in this pass, the later ones before theirs); anyone else
// they hold adds nothing. A threaded step may scan its earlier candidates in two goes and
// its later ones apart before them: every sum still takes its terms in index order.

#include "sim/model/boid.hpp"
#include "sim/model/steering.hpp"
#include "sim/pass/candidate_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

/// A boid's candidates in index order, split at the boid itself: the earlier ones are
/// [first, mine), the later ones [later, end); the boid itself, where they hold it, is
/// between.
struct Candidates
{
    const std::uint32_t* first;
    const std::uint32_t* mine;
    const std::uint32_t* later;
    const std::uint32_t* end;

    /// The candidates [first, end) of boid `self`, split at it.
    static Candidates around(const std::uint32_t* first, const std::uint32_t* end,
                             std::uint32_t self);
};

/// What a step's later candidates found while they were kept apart from the earlier ones:
/// the headings, the pushes as components, the cohesion offsets and the pairs.
struct Later
{
    ScanSums sums;
    std::vector<double> aligned;
    std::vector<Pushing> pushing;
    std::vector<Components> offsets;
    std::vector<Components> pushes;
    std::size_t pushCount = 0;
    std::uint64_t pairs = 0;
};

/// What one thread keeps for the boids it steps, so that a step allocates nothing.
struct StepScratch
{
    /// Room for steps with up to `count` candidates.
    void reserve(std::size_t count);

    /// The squared-distance thresholds of a boid's radii, worked out once for every boid
    /// with the same constants.
    const NeighbourLimits& limitsOf(const Boid& boid);

    std::vector<Pushing> pushing;
    std::vector<double> aligned;
    Later later;

private:
    NeighbourLimits limits;
    double limitsKey[4] = {};
    bool limitsValid = false;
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

/// One boid's step, taken in parts where threads need it so.
class BoidStep
{
public:
    BoidStep(Boid& boid, StepScratch& scratch);

    /// Scans the candidates [first, last), read from `bodies`, after those scanned so far.
    void scan(const std::uint32_t* first, const std::uint32_t* last, const Body* bodies);

    /// Adds the pushes found so far to the separation term, the costliest part of a step:
    /// a threaded step does it before it waits.
    void addPushes();

    /// Scans the later candidates [first, last), read from `bodies`, into a part kept
    /// apart until every earlier candidate is in. At most once a step.
    void scanApart(const std::uint32_t* first, const std::uint32_t* last, const Body* bodies);

    /// Adds the part kept apart after what has been scanned.
    void joinApart();

    /// The rules and the move, once every candidate is in: how far the boid moved.
    double finish(double dt);

    /// Pairs of the boid and another within its largest radius; known after finish().
    std::uint64_t pairs() const { return pairCount; }

private:
    Boid& boid;
    StepScratch& scratch;
    const NeighbourLimits& limits;
    Steering steering;
    std::uint64_t pairCount = 0;
};

/// The whole step of `boid` on one go: its earlier candidates read from `earlier`, its
/// later ones from `later`. How far the boid moved; its pairs are added to `pairs`.
double stepInOrder(Boid& boid, const Candidates& candidates, double dt, StepScratch& scratch,
                   const Body* earlier, const Body* later, std::uint64_t& pairs);
