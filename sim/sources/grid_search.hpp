#pragma once

// The neighbour search that needs nothing built in advance: a grid of cells over the boids,
// kept current as each boid moves during a pass.
//
// Guarantee: find() returns every boid other than the asking one whose squared distance
// from it passes the given threshold, in ascending index order, for any finite positions.
// The cells are at least as wide as the search radius, so those boids lie in the 3 x 3
// cells around the asking boid. Positions outside the grid's area are clamped into its
// border cells, which keeps that true. A boid with a NaN or infinite coordinate is in no
// cell: with finite radii it is nobody's neighbour. With an infinite radius every boid is
// in one cell.

#include "sim/sources/cell_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

class GridSearch
{
public:
    /// Sorts `count` boids at (xs[i], ys[i]) into cells for neighbour radius `radius`.
    void build(const double* xs, const double* ys, std::size_t count, double radius);

    /// The boids other than `index` (which stands at (x, y)) whose squared distance from it
    /// is at most `limit`, in ascending index order: how many, written to `out`, which has
    /// room for every boid.
    std::size_t find(std::uint32_t index, double x, double y, double limit, std::uint32_t* out);

    /// Boid `index` now stands at (x, y).
    void move(std::uint32_t index, double x, double y);

private:
    /// The boids whose positions fall into one cell, in no particular order.
    struct Cell
    {
        std::vector<double> x;
        std::vector<double> y;
        std::vector<std::uint32_t> index;
    };

    std::int32_t cellOf(double x, double y) const;
    void insert(std::uint32_t index, double x, double y, std::int32_t cell);
    void remove(std::uint32_t index);

    bool oneCell = false;
    CellFrame frame;
    std::vector<Cell> cells;
    std::vector<std::int32_t> cellIndex;
    std::vector<std::uint32_t> slotIndex;

    // The neighbours of one search as a bitmap over indices, so that they are read back in
    // index order whichever cells they came from.
    std::vector<std::uint64_t> found;
    std::vector<double> squaredDistances;
};
