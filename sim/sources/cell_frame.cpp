/*
 * Fits a grid of square cells to a set of points and maps coordinates to its rows and columns.
 * Whether the box is the full extent of the finite points or one trimmed of outliers, overBox
 * turns it into the origin, the cell size and the counts. The lookups read only those and clamp to
 * the border cells, and the span queries pass widened bounds through the same lookups.
 */
#include "sim/sources/cell_frame.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

CellFrame CellFrame::over(const double* xs, const double* ys, std::size_t count, double cell)
{
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            continue;
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    // Without a finite point the bounds are still inverted; a box of no size at the origin gives
    // one cell instead.
    if (minX > maxX)
        minX = maxX = minY = maxY = 0;
    return overBox(minX, minY, maxX, maxY, count, cell);
}

CellFrame CellFrame::overBox(double minX, double minY, double maxX, double maxY, std::size_t count,
                             double cell)
{
    const double limit = std::max(1.0, std::floor(2 * std::sqrt(static_cast<double>(count))));
    const double extentX = maxX - minX;
    const double extentY = maxY - minY;
    CellFrame frame;
    frame.originX = minX;
    frame.originY = minY;
    // With 100 points `limit` is 20, so a box 1000 wide asked for cells of 10 gets cells of 50,
    // and the 1000 / 50 + 1 = 21 columns are cut to 20. DBL_MIN keeps the divisor above zero when
    // both the extents and `cell` are 0.
    frame.cellSize = std::max({cell, extentX / limit, extentY / limit, DBL_MIN});
    frame.columns =
        static_cast<std::int32_t>(std::min(limit, std::floor(extentX / frame.cellSize) + 1));
    frame.rows =
        static_cast<std::int32_t>(std::min(limit, std::floor(extentY / frame.cellSize) + 1));
    return frame;
}

CellFrame CellFrame::overMost(const double* xs, const double* ys, std::size_t count,
                              std::size_t first, double cell, std::vector<double>& scratch)
{
    // The box between the few lowest and the few highest coordinates each way.
    double box[2][2] = {{0, 0}, {0, 0}};
    const double* const axes[2] = {xs, ys};
    for (int axis = 0; axis < 2; ++axis)
    {
        scratch.clear();
        for (std::size_t i = first; i < count; ++i)
        {
            if (std::isfinite(xs[i]) && std::isfinite(ys[i]))
                scratch.push_back(axes[axis][i]);
        }
        if (scratch.empty())
            break;
        // Fewer points than boidsPerOutsider leave out none, and the box then spans them all.
        const std::size_t left = scratch.size() / tuning::current::boidsPerOutsider;
        const auto low = scratch.begin() + static_cast<std::ptrdiff_t>(left);
        const auto high = scratch.end() - 1 - static_cast<std::ptrdiff_t>(left);
        std::nth_element(scratch.begin(), low, scratch.end());
        box[axis][0] = *low;
        // The first selection left nothing smaller than `low` after it, so the second needs to
        // look only from there on.
        std::nth_element(low, high, scratch.end());
        box[axis][1] = *high;
    }
    return overBox(box[0][0], box[1][0], box[0][1], box[1][1], count, cell);
}

namespace
{
std::int32_t indexOf(double offset, double cellSize, std::int32_t count)
{
    // Written so that a NaN goes to the first, not into an undefined conversion.
    const double index = std::floor(offset / cellSize);
    if (!(index > 0))
        return 0;
    return static_cast<std::int32_t>(std::min(index, static_cast<double>(count - 1)));
}
} // namespace

std::int32_t CellFrame::columnOf(double x) const
{
    return indexOf(x - originX, cellSize, columns);
}

std::int32_t CellFrame::rowOf(double y) const
{
    return indexOf(y - originY, cellSize, rows);
}

CellFrame::Span CellFrame::rowsNear(double y0, double y1, double reach) const
{
    const double wide = reach * (1 + tuning::margins::spanReach);
    return {rowOf(y0 - wide), rowOf(y1 + wide)};
}

CellFrame::Span CellFrame::columnsNear(std::int32_t row, double x0, double y0, double x1, double y1,
                                       double reach) const
{
    const double wide = reach * (1 + tuning::margins::spanReach);
    // A border row holds every point beyond it too.
    const double rowTop = originY + row * cellSize;
    const double top = row == 0 ? -HUGE_VAL : rowTop;
    const double bottom = row == rows - 1 ? HUGE_VAL : rowTop + cellSize;
    const double gap =
        std::max({0.0, top - y1, y0 - bottom}) - cellSize * tuning::margins::cellEdge;
    // The gap was taken slightly small, so that a rounded edge cannot narrow the span. A `wide` of
    // 5 and a gap of 3 give sqrt(25 - 9) = 4.
    const double halfWidth = gap > 0 ? std::sqrt(std::max(0.0, wide * wide - gap * gap)) : wide;
    return {columnOf(x0 - halfWidth), columnOf(x1 + halfWidth)};
}
