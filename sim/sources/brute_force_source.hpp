#pragma once

// Every other boid as a candidate of each, in index order: the source that searches nothing,
// builds nothing and never needs a repair, so that a pass's plan and the sweep can be held
// to one that cannot miss a neighbour. It costs a scan of the whole flock per boid, and only
// forcePath runs it.
//
// Guarantee: the contract of candidate_source.hpp, for any positions and radii.

#include "sim/pass/candidate_source.hpp"

#include <cstdint>
#include <limits>
#include <vector>

class BruteForceSource
{
public:
    // The contract of candidate_source.hpp.
    bool begin(const PassBodies& bodies, const PassContext& pass, std::size_t from);
    Candidates candidatesOf(std::uint32_t i, unsigned worker, const Body* at);
    // A boid is every other boid's candidate wherever it moves, so every step keeps. On
    // threads a boid waits for each earlier one still stepping whose allowance lets it come
    // near: infinity makes it wait for all of them, which is sound, as no step can then go
    // further than the boids after it counted on and no round ends; a finite one would let
    // it pass over far boids, but end a round at every boid that outran it.
    bool keeps(std::uint32_t, double, double, double) const { return true; }
    double allowanceOf(std::uint32_t) const { return std::numeric_limits<double>::infinity(); }
    bool repair(std::uint32_t, double, double) { return true; }

private:
    // 0, 1, 2, ...: boid i's candidates are all of them but i.
    std::vector<std::uint32_t> everyone;
    std::size_t count = 0;
};
