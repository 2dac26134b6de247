#pragma once

#include "sim/model/polar_vector.hpp"

#include <cstddef>

// The per-neighbour arithmetic of the three steering rules, in one place for the reference
// and for the fast pass. Every update pass feeds neighbours into these in index order, so
// that whichever way the neighbours are found, the results agree to the bit. The terms take
// the boid's constants as numbers, so that the rules need nothing of the boid itself.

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

    /// Adds the push from one neighbour. dx and dy run from the neighbour to the boid;
    /// `distance` is their Euclidean length. A neighbour on the very same point has no
    /// direction to push along, so it adds nothing.
    void addNeighbour(double divisor, double scale, double dx, double dy, double distance);

    /// The first half of addNeighbour, which does not depend on the sum so far: the push as
    /// components in `push`, or false for a neighbour on the very same point.
    static bool pushOf(double divisor, double scale, double dx, double dy, double distance,
                       Components& push);

    /// The second half of addNeighbour: adds a push from pushOf.
    void addPush(const Components& push) { result = result.add(push); }
};

/// Accumulates the alignment term over neighbours in index order.
struct AlignmentSum
{
    /// Sum of (own heading - neighbour heading), raw angles, no folding.
    double sum = 0;
    /// Number of neighbours added.
    std::size_t count = 0;

    /// Adds one neighbour's heading difference.
    void addNeighbour(double ownAngle, double neighbourAngle)
    {
        addHeadings(ownAngle, &neighbourAngle, 1);
    }

    /// Adds the heading differences of `n` neighbours in order, the sum kept in a register.
    void addHeadings(double ownAngle, const double* headings, std::size_t n)
    {
        double total = sum;
        for (std::size_t k = 0; k < n; ++k)
            total = total + (ownAngle - headings[k]);
        sum = total;
        count += n;
    }

    /// The term: at right angles to the boid's `heading`, scaled by the mean difference.
    PolarVector term(double heading, double gain, double scale) const;
};

/// Accumulates the cohesion term over neighbours in index order.
struct CohesionSum
{
    /// Sum of the offsets from the boid to its neighbours.
    double sumX = 0;
    double sumY = 0;
    /// Number of neighbours added.
    std::size_t count = 0;

    /// Adds one neighbour's offset (neighbour minus boid).
    void addNeighbour(double dx, double dy)
    {
        addOffset(dx, dy);
        ++count;
    }

    /// Adds an offset to the sums without counting it: for a scan that adds +0 for a boid
    /// outside the radius, which leaves the sums as they were to the bit, and counts apart.
    void addOffset(double dx, double dy)
    {
        sumX = sumX + dx;
        sumY = sumY + dy;
    }

    /// The term: towards the neighbours' centre, its length divided by `divisor`, scaled.
    PolarVector term(double divisor, double scale) const;
};
