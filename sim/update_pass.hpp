#pragma once

#include "sim/boid.hpp"

#include <cstdint>
#include <vector>

/// The largest double T with sqrt(T) <= radius, so that sqrt(q) <= radius exactly when
/// q <= T (sqrt is correctly rounded and monotone). Nothing qualifies for a NaN or
/// negative radius: the result is then -infinity.
double squaredThreshold(double radius);

/// The flock's update pass: the same result as Boid::update on every boid in index order,
/// to the bit, but with each neighbour found once, by one scan over a grid of cells.
/// Keeps its buffers between passes, so a pass allocates nothing once the flock has stopped
/// growing.
class UpdatePass
{
public:
    /// Runs every boid's motion step with frame time dt, in index order and in place.
    void run(std::vector<Boid>& boids, double dt);

    /// Pairs (boid, other boid within its largest radius) met in the latest pass.
    std::uint64_t neighbourPairs() const { return pairs; }

private:
    /// A boid's neighbour radii as squared-distance thresholds.
    struct Limits
    {
        double separation = 0;
        double alignment = 0;
        double cohesion = 0;
        double largest = 0;
    };

    /// One separation neighbour, kept until the scan has found them all.
    struct Pushing
    {
        double dx;
        double dy;
        double squaredDistance;
    };

    /// The boids whose positions fall into one cell, in no particular order.
    struct Cell
    {
        std::vector<double> x;
        std::vector<double> y;
        std::vector<std::uint32_t> index;
    };

    void prepare(const std::vector<Boid>& boids);
    void buildGrid(double largestRadius, bool infiniteRadius);
    const Limits& limitsOf(const Boid& boid);
    void step(Boid& boid, std::uint32_t index, double dt);
    void markCandidates(std::uint32_t index, double limit);
    std::size_t takeFound();
    std::int32_t cellOf(double x, double y) const;
    void insert(std::uint32_t index, std::int32_t cell);
    void remove(std::uint32_t index);
    void moveInGrid(std::uint32_t index);

    // Current positions and headings, kept in step with the boids as they move.
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> angles;

    // Thresholds of the last boid whose constants were seen; every boid normally has the
    // same ones, so they are worked out once per pass.
    Limits limits;
    double limitsKey[4] = {};
    bool limitsValid = false;

    // What one boid's scan found, in index order.
    std::vector<Pushing> pushing;
    std::vector<double> alignedAngles;

    // The grid: cells at least as wide as the largest radius, so that every neighbour of a
    // boid lies in the 3 x 3 cells around it. Positions outside the grid's area are clamped
    // into its border cells, which keeps that property. A boid with a NaN or infinite
    // coordinate is in no cell: with finite radii it is nobody's neighbour. With an
    // infinite radius everything goes into one cell.
    bool oneCell = false;
    double originX = 0;
    double originY = 0;
    double cellSize = 1;
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::vector<Cell> cells;
    std::vector<std::int32_t> cellIndex;
    std::vector<std::uint32_t> slotIndex;

    // The neighbours of one scan as a bitmap over indices, so that they are read back in
    // index order whichever cells they came from.
    std::vector<std::uint64_t> found;
    std::vector<double> squaredDistances;
    std::vector<std::uint32_t> neighbours;

    std::uint64_t pairs = 0;
};
