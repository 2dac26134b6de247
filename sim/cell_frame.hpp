#pragma once

#include <cstddef>
#include <cstdint>

/// Square cells over the bounding box of a set of points, at most about 4 per point however
/// far the points have spread. Positions outside the box are clamped into its border cells;
/// clamping is monotone, so positions in neighbouring cells stay in neighbouring (or the
/// same) cells.
struct CellFrame
{
    double originX = 0;
    double originY = 0;
    double cellSize = 1;
    std::int32_t columns = 1;
    std::int32_t rows = 1;

    /// The frame over the finite ones of `count` points (xs[i], ys[i]), with cells at least
    /// `cell` wide.
    static CellFrame over(const double* xs, const double* ys, std::size_t count, double cell);

    /// The cell of a finite position, counted row by row.
    std::int32_t cellOf(double x, double y) const { return rowOf(y) * columns + columnOf(x); }

    /// The column and the row of a coordinate, clamped to the frame; never smaller for a
    /// larger coordinate.
    std::int32_t columnOf(double x) const;
    std::int32_t rowOf(double y) const;
};
