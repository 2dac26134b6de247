#pragma once

// Boids that have left the candidate lists' cover since the lists were built, and how the
// pass still meets them. A stray's own candidates are every boid; every other boid's are
// its list with the strays that may come near it merged in, in index order. So the lists
// stay good for everyone else, and a few boids thrown far by their neighbours cost a few
// scans of the flock instead of a new build each.
//
// Which strays may come near: those whose position, as the caller gives it, is within the
// reach plus the most a stray may move in the coming pass (the bound the caller enforces)
// of the boid's position. A stray farther than that is nobody's neighbour there, before
// or after its step, and adds nothing.

#include "sim/tuning.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Body;

class Strays
{
public:
    /// Strays worth having before new lists are cheaper: each costs a scan of every boid.
    static constexpr std::size_t most = tuning::strays::most;

    /// Forgets every stray, as new lists cover everyone.
    void clear();

    /// Makes room for `count` boids.
    void resize(std::size_t count);

    bool empty() const { return indices.empty(); }
    std::size_t size() const { return indices.size(); }

    /// Whether boid i is a stray.
    bool has(std::uint32_t i) const { return !indices.empty() && flags[i] != 0; }

    /// Makes boid i a stray; false where there are as many as are worth it.
    bool add(std::uint32_t i);

    /// Boid i's candidates [first, end), given its list [first, end) on entry: for a stray
    /// every boid; for any other boid at (x, y) its list with each stray whose position in
    /// `bodies` is within a squared distance of `nearSquared` merged in, written to
    /// `buffer` where there is one.
    void candidatesOf(std::uint32_t i, double x, double y, const Body* bodies, double nearSquared,
                      const std::uint32_t*& first, const std::uint32_t*& end,
                      std::vector<std::uint32_t>& buffer) const;

private:
    // In ascending order, and as a flag per boid.
    std::vector<std::uint32_t> indices;
    std::vector<std::uint8_t> flags;
    // 0, 1, 2, ...: every boid, a stray's candidates.
    std::vector<std::uint32_t> everyone;
};
