#pragma once

// Where a boid's candidates come from: the contract every candidate source keeps, and what
// the pass gives them.
//
// A sweep (sweep.hpp) steps the boids in index order, on one thread or several, and asks a
// source for each boid's candidates. Every source finds them from where the boids were at
// some start, with an allowance per boid for how far it may move, and repairs itself after
// the few boids that move past what the boids after them counted on. A source S offers:
//
//   bool begin(const PassBodies& bodies, const PassContext& pass, std::size_t from)
//       Gets ready to give the candidates of boids `from` onwards; the boids before `from`
//       have stepped in this pass. False where it cannot: the pass goes on with another
//       source from `from`.
//
//   Candidates candidatesOf(std::uint32_t i, unsigned worker, const Body* at)
//       Boid i's candidates, in ascending index order, split at i (Candidates::around):
//       every boid j that can be i's neighbour in this pass, that is, every j other than i
//       within the reach of i (i where it stands before its step; j < i where it stands
//       after its step, j > i before), and perhaps others, who add nothing. `at` holds
//       the bodies as they were when the sweep's round began, or later for boids that have
//       stepped since. `worker` (below pass.workers) names the caller's buffers: workers
//       may ask at once. Good while every boid j that stepped since begin() kept to it, or
//       was repaired before any boid after it asked:
//
//   bool keeps(std::uint32_t i, double x, double y, double step) const
//       Whether boid i, which has just stepped by `step` to (x, y), is still found by the
//       boids after it wherever they ask as the source stands. On several threads the
//       boids after it have also counted on it moving no further than
//
//   double allowanceOf(std::uint32_t j) const
//       how far boid j may move in the round before the boids after it are done again, or
//       infinity: a boid whose position at the round's start (`at`) lies farther than the
//       reach plus j's allowance from boid i, with a margin for rounding (nearSquared),
//       is no neighbour of i before or after j's step, and i need not wait for it.
//
//   bool repair(std::uint32_t i, double x, double y)
//       After a boid that did not keep, before any boid after it asks: makes candidatesOf
//       good again with boid i at (x, y), where it stays for the rest of the pass. False
//       where the source's budget of repairs for the pass is spent: the pass goes on with
//       another source after boid i.
//
// sourceContract<S>() below checks the form of these members at compile time (the sweep
// asserts it for every source it is given), and stepKept states what keeping is, once. A
// boid with a non-finite coordinate is nobody's neighbour, wherever it came from: it keeps
// to any allowance. Every source here keeps this contract for any positions, any frame time
// and any thread count; the typed tests hold each to it against a brute-force search, and a
// validating build (BOIDS_VALIDATE) checks it on every pass.

#include "sim/model/boid.hpp"
#include "sim/pass/boid_step.hpp"
#include "sim/pass/candidate_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

class WorkerPool;

/// Where the boids stand as a pass goes, kept in step with them as they move, and how far
/// each moved in the last pass: what the sources and the sweep read.
struct PassBodies
{
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<Body> bodies;
    /// How far each boid moved in the latest pass, and that pass's frame time.
    std::vector<double> steps;
    double stepsDt = 0;
    /// How far the searches reach (searchRadius of the largest radius of any boid), and
    /// whether some boid's radius is infinite.
    double reach = 0;
    bool infiniteRadius = false;

    /// Takes the boids' positions and headings, and the reach of their radii.
    void load(const std::vector<Boid>& boids);

    /// Boid i has moved.
    void store(std::uint32_t i, const Boid& boid)
    {
        xs[i] = boid.x;
        ys[i] = boid.y;
        bodies[i] = {boid.x, boid.y, boid.velocity.angle};
    }

    /// Boid i has taken its step, of length `step`.
    void stepped(std::uint32_t i, const Boid& boid, double step)
    {
        steps[i] = step;
        store(i, boid);
    }

    std::size_t size() const { return bodies.size(); }

    /// Boid k's last step at frame time dt, with room for its speeding up; not finite
    /// where the last pass says nothing.
    double ownStepOf(std::size_t k, double dt) const;

    /// The largest finite step of the latest pass.
    double largestStep() const;
};

/// What a pass gives a source as it begins.
struct PassContext
{
    double dt = 0;
    /// The threads of the pass, for a source that builds on them; none on one thread.
    WorkerPool* pool = nullptr;
    /// How many workers will ask for candidates at once.
    unsigned workers = 1;
    /// The pass's number, for what a failed check reports.
    std::uint64_t number = 0;
    /// Whether UpdatePass::forcePath chose the source: it takes the pass wherever its
    /// searches can be made, whatever they cost.
    bool forced = false;
};

/// The square of the distance beyond which a boid that may move by `allowance` is nobody's
/// neighbour within `reach`, before or after its move, with room for rounding.
double nearSquared(double reach, double allowance);

/// Whether boid i, which has just stepped by `step` to (x, y), leaves `source` good for the
/// boids after it: what keeps() says, and among threads (`threaded`) also within the
/// allowance they counted on. A boid at a non-finite point is nobody's neighbour and keeps
/// to any allowance. The one statement of the rule, for the sweep and its tests.
template <typename Source>
bool stepKept(const Source& source, std::uint32_t i, double x, double y, double step, bool threaded)
{
    if (!source.keeps(i, x, y, step))
        return false;
    return !threaded || step <= source.allowanceOf(i) || !isFinite(x, y);
}

// The contract's members, checked at compile time: sourceContract<S>() fails to compile with
// the missing member's name where S lacks one, rather than deep inside the sweep.
namespace contract
{
template <typename S>
using BeginOf = decltype(std::declval<S&>().begin(
    std::declval<const PassBodies&>(), std::declval<const PassContext&>(), std::size_t{}));
template <typename S>
using CandidatesOf =
    decltype(std::declval<S&>().candidatesOf(std::uint32_t{}, 0u, std::declval<const Body*>()));
template <typename S>
using KeepsOf = decltype(std::declval<const S&>().keeps(std::uint32_t{}, 0.0, 0.0, 0.0));
template <typename S>
using AllowanceOf = decltype(std::declval<const S&>().allowanceOf(std::uint32_t{}));
template <typename S>
using RepairOf = decltype(std::declval<S&>().repair(std::uint32_t{}, 0.0, 0.0));

// Member M of S, where it exists, and of type R.
template <template <typename> class M, typename S, typename R, typename = void>
struct Has : std::false_type
{
};
template <template <typename> class M, typename S, typename R>
struct Has<M, S, R, std::void_t<M<S>>> : std::is_same<M<S>, R>
{
};
} // namespace contract

/// True where Source keeps the contract's form; a static_assert names what is missing.
template <typename Source> constexpr bool sourceContract()
{
    using namespace contract;
    static_assert(Has<BeginOf, Source, bool>::value,
                  "a candidate source needs bool begin(const PassBodies&, const PassContext&, "
                  "std::size_t from)");
    static_assert(Has<CandidatesOf, Source, Candidates>::value,
                  "a candidate source needs Candidates candidatesOf(std::uint32_t i, unsigned "
                  "worker, const Body* at)");
    static_assert(Has<KeepsOf, Source, bool>::value,
                  "a candidate source needs bool keeps(std::uint32_t i, double x, double y, "
                  "double step) const");
    static_assert(Has<AllowanceOf, Source, double>::value,
                  "a candidate source needs double allowanceOf(std::uint32_t j) const");
    static_assert(Has<RepairOf, Source, bool>::value,
                  "a candidate source needs bool repair(std::uint32_t i, double x, double y)");
    return true;
}
