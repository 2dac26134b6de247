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

    /// The frame over the box [minX, maxX] x [minY, maxY] for `count` points, with cells at
    /// least `cell` wide.
    static CellFrame overBox(double minX, double minY, double maxX, double maxY, std::size_t count,
                             double cell);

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
    /// of the box [x0, x1] x [y0, y1] (a point where the box is one): taken a little wide,
    /// for the rounding of the cells' edges. As the row and column of a coordinate never
    /// decrease as it grows, every such point lies in the rows of y0 - reach to y1 + reach,
    /// and in each within the half-width of the grown box at the row's nearest edge.
    Span rowsNear(double y0, double y1, double reach) const;
    Span columnsNear(std::int32_t row, double x0, double y0, double x1, double y1,
                     double reach) const;
};
