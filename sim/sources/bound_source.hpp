#pragma once

// The bounded grid as a candidate source (candidate_source.hpp), for passes on several
// threads where no lists can last one: a grid of where everyone is when the sweep begins
// (BoundGrid), searched as far as the reach plus how far each other boid may move, its
// own last step at the coming frame time with room for speeding up, and never less than
// the median boid's. A boid that moves further than its allowance settles where it landed:
// the boids after it meet it there. After a few hundred such boids in a pass the stage
// after it does the rest (the landing grid, on the threads); where the allowances make every
// search far wider than the grid kept current's, it does the whole pass, and after a pass
// this one gave up, the next one or the next few (tuning::bounded::mostSkippedPasses).
// (Alone, it runs only where a forced path asks.)
//
// Guarantee: the contract of candidate_source.hpp, with each boid's allowance the one the
// grid was built with.

#include "sim/pass/candidate_source.hpp"
#include "sim/sources/bound_grid.hpp"
#include "sim/sources/grid_search.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

class BoundSource
{
public:
    // The contract of candidate_source.hpp.
    bool begin(const PassBodies& bodies, const PassContext& pass, std::size_t from);
    Candidates candidatesOf(std::uint32_t i, unsigned worker, const Body* at);
    double allowanceOf(std::uint32_t j) const { return grid.allowanceOf(j); }
    bool keeps(std::uint32_t i, double x, double y, double step) const
    {
        return step <= grid.allowanceOf(i) || !isFinite(x, y);
    }
    bool repair(std::uint32_t i, double x, double y);

private:
    /// How far each boid from `from` on may move in a pass of frame time dt; false where
    /// the last pass tells nothing of that.
    bool setAllowances(const PassBodies& bodies, double dt, std::size_t from);
    /// Whether the built grid's searches, shared among `workers` threads, may cost less
    /// than the grid kept current's on one.
    bool worthThreads(double reach, unsigned workers) const;
    /// Whether this pass goes straight to the stage after it, as the last ones gave up.
    bool skipsPass();

    /// What one worker needs for its searches.
    struct Buffers
    {
        BoundGrid::Search search;
        std::vector<std::uint32_t> found;
    };

    BoundGrid grid;
    std::vector<double> allowances;
    std::vector<double> order;
    std::vector<Buffers> buffers;
    int settles = 0;
    // Whether the latest pass it took gave up; passes left to skip, and how many the latest
    // give-up in a row asked for.
    bool took = false;
    bool gaveUp = false;
    int toSkip = 0;
    int skipLength = 0;
};
