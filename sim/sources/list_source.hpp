#pragma once

// The candidate lists with their strays, as a candidate source (candidate_source.hpp).
//
// Each boid's candidates are its list (NeighbourLists), built from a snapshot with a skin
// and reused over passes while every boid stays within half the skin of where it was
// built, with the few boids that have left that cover since (Strays) merged in where they
// may come near. A boid that leaves the cover in the middle of a pass strays from then on;
// past the strays worth having, the lists are built again from where everyone is, a few
// times a pass at most. When the lists are built and how wide their skin is, ListPolicy
// decides.
//
// Guarantee: the contract of candidate_source.hpp. A boid keeps while it is a stray or
// within its cover; on threads a listed boid may move no further than a bound near the
// fastest boid's expected step (within what the cover allows), a stray no further than
// half the reach, as the strays that may come near a boid are found within the reach plus
// that of it.

#include "sim/pass/candidate_source.hpp"
#include "sim/sources/list_policy.hpp"
#include "sim/sources/neighbour_lists.hpp"
#include "sim/sources/strays.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

class ListSource
{
public:
    /// Tells the lists the area the frame loop wraps positions to.
    void setWrapArea(double width, double height);

    /// Whether the coming pass of frame time dt should try the lists (ListPolicy).
    bool turn(double reach, double dt) { return policy.listsTurn(reach, dt); }

    /// Forgets the lists and the strays, so that the next pass builds new ones.
    void forget();

    /// After a pass that tried the lists: whether they lasted the whole of it.
    void endPass(bool lasted);

    /// After every pass: lets the policy see how far the boids moved.
    void moved(const PassBodies& bodies, double dt);

    /// Builds so far, and the seconds spent in them.
    std::uint64_t builds() const { return buildCount; }
    double buildSeconds() const { return buildTime.count(); }

    /// The lists, for their size.
    const NeighbourLists& lists() const { return neighbourLists; }

    // The contract of candidate_source.hpp.
    bool begin(const PassBodies& bodies, const PassContext& pass, std::size_t from);
    Candidates candidatesOf(std::uint32_t i, unsigned worker, const Body* at);
    double allowanceOf(std::uint32_t j) const
    {
        return strays.has(j) ? strayAllowance : stepAllowance;
    }
    bool keeps(std::uint32_t i, double x, double y, double) const
    {
        return strays.has(i) || neighbourLists.covers(i, x, y);
    }
    bool repair(std::uint32_t i, double x, double y);

private:
    /// Whether the lists hold every boid, building them where they do not; boids before
    /// `from` have taken their steps.
    bool ready(std::size_t from);
    /// How far boid k is expected to move at most in the coming pass.
    double expectedStepOf(std::size_t k) const;
    /// The largest step of the latest pass, but for the few boids the strays can take.
    double typicalLargestStep(const PassBodies& bodies);

    NeighbourLists neighbourLists;
    Strays strays;
    ListPolicy policy;
    NeighbourLists::WrapArea wrapArea;
    bool wrapAreaKnown = false;
    std::uint64_t buildCount = 0;
    std::chrono::duration<double> buildTime{0};

    // The pass under way, and the rebuilds in it.
    const PassBodies* bodies = nullptr;
    PassContext pass;
    int rebuilds = 0;
    // How far a listed boid and a stray may move in a threaded round, and the square of
    // the distance within which a stray may come near a boid.
    double stepAllowance = 0;
    double strayAllowance = 0;
    double strayLimit = 0;
    // One per worker: a boid's list with the strays near it merged in.
    std::vector<std::vector<std::uint32_t>> merged;
    // The steps sorted far enough for the outliers.
    std::vector<double> order;
};
