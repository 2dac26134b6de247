#pragma once

#include <cstddef>

/// The candidate sources a pass can sweep with (candidate_source.hpp), in the order of their
/// table (source_table.hpp), which holds each one's class, name and stage; `count` counts
/// them.
enum class SourceKind
{
    lists,       // the candidate lists with their strays (ListSource)
    boundGrid,   // the grid searched with each boid's allowance, for threads (BoundSource)
    landingGrid, // the grid the boids land in, for threads after long frames (LandingSource)
    currentGrid, // the grid kept current, on one thread (GridSource)
    bruteForce,  // every other boid, for forced paths only (BruteForceSource)
    count,
};

constexpr std::size_t sourceCount = static_cast<std::size_t>(SourceKind::count);

constexpr std::size_t indexOf(SourceKind kind)
{
    return static_cast<std::size_t>(kind);
}
