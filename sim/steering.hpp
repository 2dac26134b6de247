#pragma once

#include "sim/polar_vector.hpp"

struct Boid;

// The per-neighbour arithmetic of the three steering rules. Every update pass feeds
// neighbours into these in index order, so that whichever way the neighbours are found,
// the results agree to the bit.

/// Whether a neighbour at `distance` lies within radius * scale; NaN never does.
inline bool withinRadius(double distance, double radius, double scale)
{
    return distance <= radius * scale;
}

/// Accumulates the separation term over neighbours in index order.
struct SeparationSum
{
    /// The term so far; starts as the zero vector.
    PolarVector result{};

    /// Adds the push from one neighbour. dx and dy run from the neighbour to `self`;
    /// `distance` is their Euclidean length. A neighbour on the very same point has
    /// no direction to push along, so it adds nothing.
    void addNeighbour(const Boid& self, double dx, double dy, double distance);

    /// The first half of addNeighbour, which does not depend on the sum so far: the push as
    /// components in `push`, or false for a neighbour on the very same point.
    static bool pushOf(const Boid& self, double dx, double dy, double distance, Components& push);

    /// The second half of addNeighbour: adds a push from pushOf.
    void addPush(const Components& push) { result = result.add(push); }
};

/// Accumulates the alignment term over neighbours in index order.
struct AlignmentSum
{
    /// Sum of (own heading - neighbour heading), raw angles, no folding.
    double sum = 0;
    /// Number of neighbours added.
    int count = 0;

    /// Adds one neighbour's heading difference.
    void addNeighbour(double ownAngle, double neighbourAngle)
    {
        sum = sum + (ownAngle - neighbourAngle);
        ++count;
    }

    /// The term: at right angles to `self`'s heading, scaled by the mean difference.
    PolarVector term(const Boid& self) const;
};

/// Accumulates the cohesion term over neighbours in index order.
struct CohesionSum
{
    /// Sum of the offsets from the boid to its neighbours.
    double sumX = 0;
    double sumY = 0;
    /// Number of neighbours added.
    int count = 0;

    /// Adds one neighbour's offset (neighbour minus boid).
    void addNeighbour(double dx, double dy)
    {
        sumX = sumX + dx;
        sumY = sumY + dy;
        ++count;
    }

    /// The term: towards the neighbours' centre, a fifteenth of the way scaled.
    PolarVector term(const Boid& self) const;
};
