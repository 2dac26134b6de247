/*
 * Carries one boid through its step: candidates go into sums, sums into the velocity, and the
 * velocity into a move. Scans add to the running sums in steering and leave headings and pushes in
 * the scratch buffers, from which finish() applies the three rules. When later candidates are
 * scanned early, scanApart() holds their results in scratch.later, and joinApart() must append
 * them after the last scan() and before finish(). The order of terms matters throughout, because
 * floating-point addition in another order can round differently.
 */
#include "sim/pass/boid_step.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// Where cohesion has the largest radius, as it does unless a boid's constants were
// changed, its neighbours are the pairs, and the scan counts them; otherwise they are
// counted here.
std::uint64_t pairsOf(double x, double y, const std::uint32_t* first, const std::uint32_t* last,
                      const Body* bodies, const NeighbourLimits& limits)
{
    // With thresholds 25, 100 and 64 for separation, alignment and cohesion, largest is 100, so a
    // candidate at squared distance 81 counts here though cohesion leaves it out.
    std::uint64_t pairs = 0;
    if (limits.largest == limits.cohesion)
        return pairs;
    for (; first != last; ++first)
    {
        const double dx = x - bodies[*first].x;
        const double dy = y - bodies[*first].y;
        pairs += dx * dx + dy * dy <= limits.largest ? 1 : 0;
    }
    return pairs;
}

} // namespace

// Needs ascending indices for the binary search. For {2, 5, 9} and self 5, mine points at 5 and
// later at 9; for self 6 both point at 9, so nothing is skipped.
Candidates Candidates::around(const std::uint32_t* first, const std::uint32_t* end,
                              std::uint32_t self)
{
    // A list shared with the boids of a cell holds the boid itself, which no rule counts.
    const std::uint32_t* const mine = std::lower_bound(first, end, self);
    return {first, mine, mine != end && *mine == self ? mine + 1 : mine, end};
}

void StepScratch::reserve(std::size_t count)
{
    // The scans write a heading before knowing whether it counts, so room must match the
    // candidates scanned, not the neighbours found. The main aligned buffer also has to hold both
    // parts once joinApart() appends the later headings.
    pushing.resize(count);
    aligned.resize(count);
    later.aligned.resize(count);
    later.pushing.resize(count);
    later.offsets.resize(count);
    later.pushes.resize(count);
}

const NeighbourLimits& StepScratch::limitsOf(const Boid& boid)
{
    const double key[4] = {boid.separationRadius, boid.alignmentRadius, boid.cohesionRadius,
                           boid.scale};
    // A NaN constant never equals itself, so such a boid has its thresholds worked out afresh each
    // time.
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

// limits refers to the scratch's own cached thresholds, so another boid with different constants
// must not use this scratch until the step is finished.
BoidStep::BoidStep(Boid& stepping, StepScratch& own)
    : boid(stepping), scratch(own), limits(own.limitsOf(stepping))
{
}

void BoidStep::scan(const std::uint32_t* first, const std::uint32_t* last, const Body* bodies)
{
    scanCandidates(boid.x, boid.y, limits, first, last, bodies, steering.sums,
                   scratch.aligned.data(), scratch.pushing.data());
    steering.pairs += pairsOf(boid.x, boid.y, first, last, bodies, limits);
}

void BoidStep::addPushes()
{
    const Pushing* const pushes = scratch.pushing.data();
    // pushesAdded remembers how far the pushes have been taken, so repeated calls between scans
    // add each push once and in the order found.
    for (; steering.pushesAdded < steering.sums.pushing; ++steering.pushesAdded)
    {
        const Pushing& push = pushes[steering.pushesAdded];
        steering.separation.addNeighbour(boid.separationDivisor, boid.scale, push.dx, push.dy,
                                         std::sqrt(push.squaredDistance));
    }
}

void BoidStep::scanApart(const std::uint32_t* first, const std::uint32_t* last, const Body* bodies)
{
    Later& later = scratch.later;
    // The scratch outlives a step, so the last boid's counts are cleared first; the buffers
    // themselves are simply overwritten.
    later.sums = ScanSums{};
    scanCandidatesKeepingOffsets(boid.x, boid.y, limits, first, last, bodies, later.sums,
                                 later.aligned.data(), later.pushing.data(), later.offsets.data());
    later.pairs = pairsOf(boid.x, boid.y, first, last, bodies, limits);
    // Half of each push's arithmetic does not depend on the pushes before it.
    later.pushCount = 0;
    for (std::size_t k = 0; k < later.sums.pushing; ++k)
    {
        // The slot advances only when pushOf() returns true; otherwise the next push reuses it. If
        // the second of three pushes yields false, the first and third end up in slots 0 and 1,
        // and pushCount is 2.
        const Pushing& push = later.pushing[k];
        later.pushCount +=
            SeparationSum::pushOf(boid.separationDivisor, boid.scale, push.dx, push.dy,
                                  std::sqrt(push.squaredDistance), later.pushes[later.pushCount])
                ? 1
                : 0;
    }
}

void BoidStep::joinApart()
{
    // In index order: the later candidates' part of each sum after the earlier ones'.
    const Later& later = scratch.later;
    // Earlier pushes still waiting must enter the separation term before the later ones.
    // sums.pushing is left alone afterwards, since the later pushes go straight into the term and
    // finish() must not look for them in the main buffer.
    addPushes();
    for (std::size_t k = 0; k < later.pushCount; ++k)
        steering.separation.addPush(later.pushes[k]);
    ScanSums& sums = steering.sums;
    for (std::size_t k = 0; k < later.sums.cohesion.count; ++k)
        sums.cohesion.addNeighbour(later.offsets[k].x, later.offsets[k].y);
    std::copy(later.aligned.begin(),
              later.aligned.begin() + static_cast<std::ptrdiff_t>(later.sums.aligned),
              scratch.aligned.begin() + static_cast<std::ptrdiff_t>(sums.aligned));
    // Raised after the copy, whose destination starts at the old count: with 3 earlier headings
    // and 2 later ones, the copy fills slots 3 and 4 and the count becomes 5.
    sums.aligned += later.sums.aligned;
    steering.pairs += later.pairs;
}

double BoidStep::finish(double dt)
{
    const ScanSums& sums = steering.sums;
    const double x = boid.x;
    const double y = boid.y;
    const double* const aligned = scratch.aligned.data();
    // steering.pairs stays 0 when cohesion has the largest threshold, so the cohesion count stands
    // in for it.
    pairCount = limits.largest == limits.cohesion ? static_cast<std::uint64_t>(sums.cohesion.count)
                                                  : steering.pairs;

    // The rules add in their fixed order; alignment reads the heading that separation left.
    addPushes();
    boid.velocity = boid.velocity.add(steering.separation.result);
    AlignmentSum alignment;
    alignment.addHeadings(boid.velocity.angle, aligned, sums.aligned);
    boid.velocity =
        boid.velocity.add(alignment.term(boid.velocity.angle, boid.alignmentGain, boid.scale));
    boid.velocity = boid.velocity.add(sums.cohesion.term(boid.cohesionDivisor, boid.scale));
    boid.advance(dt);
    // x and y were saved before advance(), so this is the straight-line distance between the two
    // positions.
    const double dx = boid.x - x;
    const double dy = boid.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

double stepInOrder(Boid& boid, const Candidates& candidates, double dt, StepScratch& scratch,
                   const Body* earlier, const Body* later, std::uint64_t& pairs)
{
    // Boids before this one have taken this pass's step; the ones after it have not.
    BoidStep step(boid, scratch);
    // The earlier candidates go first because the second scan carries on from the sums and buffer
    // positions the first one left.
    step.scan(candidates.first, candidates.mine, earlier);
    step.scan(candidates.later, candidates.end, later);
    const double moved = step.finish(dt);
    pairs += step.pairs();
    return moved;
}
