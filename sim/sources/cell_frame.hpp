#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

    /// The frame over the box [minX, maxX] x [minY, maxY] for `count` points, with cells at
    /// least `cell` wide.
    static CellFrame overBox(double minX, double minY, double maxX, double maxY, std::size_t count,
                             double cell);

    /// The frame over the box where nearly all of the finite points from `first` on stand,
    /// with cells at least `cell` wide: each way, it leaves out the lowest and the highest
    /// of every tuning::current::boidsPerOutsider, so that a few points thrown far do not
    /// widen the cells of the rest; those fall in its border cells. `scratch` is room for
    /// the coordinates, kept from call to call.
    static CellFrame overMost(const double* xs, const double* ys, std::size_t count,
                              std::size_t first, double cell, std::vector<double>& scratch);

    /// The cell of a finite position, counted row by row.
    std::int32_t cellOf(double x, double y) const { return rowOf(y) * columns + columnOf(x); }

    /// The column and the row of a coordinate, clamped to the frame; never smaller for a
    /// larger coordinate.
    std::int32_t columnOf(double x) const;
    std::int32_t rowOf(double y) const;

    /// A run of rows or of columns, both ends included.
    struct Span
    {
        std::int32_t first;
        std::int32_t last;
    };

    /// The rows, and in row `row` the columns, whose cells hold every point within `reach`
    /// of the box [x0, x1] x [y0, y1] (a point where the box is one), inside the frame or
    /// not: taken a little wide, for the rounding of the cells' edges. As the row and column
    /// of a coordinate never decrease as it grows, every such point lies in the rows of
    /// y0 - reach to y1 + reach, and in each within the half-width of the grown box at the
    /// row's nearest edge, a border row reaching out without end.
    Span rowsNear(double y0, double y1, double reach) const;
    Span columnsNear(std::int32_t row, double x0, double y0, double x1, double y1,
                     double reach) const;
};
