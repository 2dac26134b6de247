#pragma once

// The landing grid as a candidate source (candidate_source.hpp), for passes on several
// threads after a long frame: where the boids' steps pass the radius, the bounded grid's
// allowances make every search cover much of the flock and many boids step past them, and
// the grid kept current runs on one thread. Here the boids after a boid find it where it
// landed (LandingGrid), so nobody counts on how far anybody moves: a boid waits for every
// earlier boid still stepping, and reads every other as it stands. The threads then share
// the scans, and what a boid's step cannot start without, the earlier boids still stepping,
// is at most one per other thread.
//
// Guarantee: the contract of candidate_source.hpp, with every boid's allowance infinite.

#include "sim/pass/candidate_source.hpp"
#include "sim/pass/fresh_on_copy.hpp"
#include "sim/sources/landing_grid.hpp"

#include <cstdint>
#include <limits>
#include <vector>

class LandingSource
{
public:
    // The contract of candidate_source.hpp.
    bool begin(const PassBodies& bodies, const PassContext& pass, std::size_t from);
    Candidates candidatesOf(std::uint32_t i, unsigned worker, const Body* at);
    double allowanceOf(std::uint32_t) const { return std::numeric_limits<double>::infinity(); }
    /// Lands boid i where it stepped, for the boids after it: every step keeps.
    bool keeps(std::uint32_t i, double x, double y, double step) const;
    /// Never asked, as every step keeps.
    bool repair(std::uint32_t, double, double) { return false; }

private:
    /// What one worker needs for its searches.
    struct Buffers
    {
        LandingGrid::Search search;
        std::vector<std::uint32_t> found;
    };

    // Its cells fill from several threads at once, and a copy starts with none.
    FreshOnCopy<LandingGrid> grid;
    std::vector<Buffers> buffers;
};
