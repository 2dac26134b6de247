#pragma once

// The neighbour search that needs nothing built in advance: a grid of cells over the boids,
// kept current as each boid moves during a pass.
//
// Guarantee: find() returns every boid other than the asking one whose squared distance
// from it passes the given threshold, in ascending index order, for any finite positions.
// The cells are at least as wide as the search radius, so those boids lie in the 3 x 3
// cells around the asking boid. The cells are that wide wherever the boids are: most of
// them are held in a block over the box where nearly all the boids yet to step stand, and
// boids elsewhere, however far, are in cells of the same width of their own. So boids
// thrown far from the flock do not widen the flock's cells. Cells further out than a
// limit are clamped into the outermost ones, which keeps the guarantee. A boid with a NaN
// or infinite coordinate is in no cell: with finite radii it is nobody's neighbour. With
// an infinite radius every boid is in one cell.

#include "sim/sources/cell_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class GridSearch
{
public:
    /// Sorts `count` boids at (xs[i], ys[i]) into cells for neighbour radius `radius`. The
    /// block of cells covers where the boids from `first` on stand: in a pass, those that
    /// have not stepped yet, since a step may throw a boid anywhere.
    void build(const double* xs, const double* ys, std::size_t count, double radius,
               std::size_t first = 0);

    /// The boids other than `index` (which stands at (x, y)) whose squared distance from it
    /// is at most `limit`, in ascending index order: how many, written to `out`, which has
    /// room for every boid.
    std::size_t find(std::uint32_t index, double x, double y, double limit, std::uint32_t* out);

    /// Boid `index` now stands at (x, y).
    void move(std::uint32_t index, double x, double y);

    /// How wide the cells are.
    double cellWidth() const { return frame.cellSize; }

    /// How wide the cells are asked to be for neighbour radius `radius`, and how much area
    /// a search covers with them.
    static double cellWidthFor(double radius);
    static double searchAreaFor(double radius);

private:
    /// A cell's column and row, counted from the block's first.
    struct Place
    {
        std::int64_t column;
        std::int64_t row;
    };

    /// The boids whose positions fall into one cell, in no particular order.
    struct Cell
    {
        Place place;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<std::uint32_t> index;
    };

    Place placeOf(double x, double y) const;
    static std::uint64_t keyOf(Place place);
    /// The cell at a place, -1 where none is held there.
    std::int32_t cellAt(Place place) const;
    /// The cell for a finite position, made where none is held there yet; -1 for a position
    /// that is not finite.
    std::int32_t cellFor(double x, double y);
    void insert(std::uint32_t index, double x, double y, std::int32_t cell);
    void remove(std::uint32_t index);

    bool oneCell = false;
    // The block of cells held one after another, row by row: first in `cells`.
    CellFrame frame;
    std::vector<Cell> cells;
    // The cells outside the block, by place, as boids come to them.
    std::unordered_map<std::uint64_t, std::int32_t> outsideCells;
    std::vector<std::int32_t> cellIndex;
    std::vector<std::uint32_t> slotIndex;
    std::vector<double> scratch;

    // The neighbours of one search as a bitmap over indices, so that they are read back in
    // index order whichever cells they came from.
    std::vector<std::uint64_t> found;
    std::vector<double> squaredDistances;
};
