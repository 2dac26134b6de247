#pragma once

// The grid kept current as a candidate source (candidate_source.hpp): the search that
// needs nothing built in advance and nothing of the last pass, for what the other sources
// cannot take (an infinite radius, coordinates too large for their margins, the rest of a
// pass they gave up). Each boid's candidates come from the grid as it stands (GridSearch),
// within the boid's own largest radius; every step is repaired at once by moving the boid
// to its new cell. That is the contract with an allowance of nothing: on several threads
// every boid would end its round, so the pass runs this source on one.
//
// Guarantee: the contract of candidate_source.hpp, for any positions and radii.

#include "sim/pass/candidate_source.hpp"
#include "sim/sources/grid_search.hpp"

#include <cstdint>
#include <vector>

class GridSource
{
public:
    // The contract of candidate_source.hpp.
    bool begin(const PassBodies& bodies, const PassContext& pass, std::size_t from);
    Candidates candidatesOf(std::uint32_t i, unsigned worker, const Body* at);
    double allowanceOf(std::uint32_t) const { return 0; }
    bool keeps(std::uint32_t, double, double, double) const { return false; }
    bool repair(std::uint32_t i, double x, double y);

private:
    GridSearch grid;
    const PassBodies* bodies = nullptr;
    std::vector<std::uint32_t> found;
    double limit = 0;
};
