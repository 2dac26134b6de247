#include "sim/sources/bound_grid.hpp"

#include "sim/bits.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{

double limitFor(double distance)
{
    const double limit = distance * (1 + tuning::margins::distance);
    return limit * limit;
}

} // namespace

void BoundGrid::Loose::clear()
{
    index.clear();
    x.clear();
    y.clear();
    limit.clear();
}

void BoundGrid::Loose::add(std::uint32_t i, double atX, double atY, double within)
{
    index.push_back(i);
    x.push_back(atX);
    y.push_back(atY);
    limit.push_back(within);
}

bool BoundGrid::build(const double* xs, const double* ys, const double* given, std::size_t count,
                      double searchReach)
{
    reach = searchReach;
    boidCount = 0;
    fast.clear();
    settled.clear();
    allowances.assign(given, given + count);
    ownX.assign(xs, xs + count);
    ownY.assign(ys, ys + count);
    const double coordinateLimit = reach * tuning::margins::boundCoordinates;
    order.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        // A NaN allowance would hide its boid from every search.
        if (std::isnan(allowances[i]) || allowances[i] < 0)
            allowances[i] = std::numeric_limits<double>::infinity();
        if (!isFinite(xs[i], ys[i]))
            continue;
        if (!(std::fabs(xs[i]) <= coordinateLimit && std::fabs(ys[i]) <= coordinateLimit))
            return false;
        order.push_back(allowances[i]);
    }
    double cellAllowance = 0;
    if (!order.empty())
    {
        const auto kept = order.begin() + static_cast<std::ptrdiff_t>(
                                              order.size() / tuning::bounded::boidsPerLoose);
        std::nth_element(order.begin(), kept, order.end(), std::greater<>());
        cellAllowance = *kept;
    }
    const double radius = reach + cellAllowance;
    cellLimit = limitFor(radius);
    cellRadius = radius;
    frame = CellFrame::over(xs, ys, count, radius / tuning::bounded::cellsPerRadius);
    const std::size_t cells =
        static_cast<std::size_t>(frame.columns) * static_cast<std::size_t>(frame.rows);
    cellOfBoid.assign(count, -1);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!isFinite(xs[i], ys[i]))
            continue;
        cellOfBoid[i] = frame.cellOf(xs[i], ys[i]);
        if (!(allowances[i] <= cellAllowance))
            fast.add(static_cast<std::uint32_t>(i), xs[i], ys[i], limitFor(reach + allowances[i]));
    }
    slow.sort(xs, ys, cellOfBoid.data(), count, cells,
              [&](std::size_t i) { return allowances[i] <= cellAllowance; });
    boidCount = count;
    return true;
}

void BoundGrid::settle(std::uint32_t i, double x, double y)
{
    // Where it cannot be anybody's neighbour, nobody need meet it.
    if (isFinite(x, y))
        settled.add(i, x, y, limitFor(reach));
}

void BoundGrid::markLoose(const Loose& loose, double x, double y, std::uint64_t* found)
{
    for (std::size_t k = 0; k < loose.index.size(); ++k)
    {
        const double dx = x - loose.x[k];
        const double dy = y - loose.y[k];
        if (!(dx * dx + dy * dy <= loose.limit[k]))
            continue;
        const std::uint32_t other = loose.index[k];
        found[other >> 6] |= std::uint64_t{1} << (other & 63);
    }
}

std::size_t BoundGrid::candidatesOf(std::uint32_t i, Search& search, std::uint32_t* out) const
{
    const std::int32_t cell = cellOfBoid[i];
    if (cell < 0)
        return 0;
    const std::size_t words = (boidCount + 63) / 64;
    if (search.found.size() != words)
        search.found.assign(words, 0);
    std::uint64_t* const found = search.found.data();
    const double x = ownX[i];
    const double y = ownY[i];
    // The spans are taken wider than the margin on the limit, so they hold every boid that
    // passes it.
    const CellFrame::Span rows = frame.rowsNear(y, y, cellRadius);
    for (std::int32_t r = rows.first; r <= rows.last; ++r)
    {
        const CellFrame::Span columns = frame.columnsNear(r, x, y, x, y, cellRadius);
        const std::size_t rowStart =
            static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns);
        const std::size_t first = slow.start[rowStart + static_cast<std::size_t>(columns.first)];
        const std::size_t last = slow.start[rowStart + static_cast<std::size_t>(columns.last) + 1];
        for (std::size_t k = first; k < last; ++k)
        {
            const double dx = x - slow.x[k];
            const double dy = y - slow.y[k];
            const std::uint32_t other = slow.index[k];
            found[other >> 6] |= static_cast<std::uint64_t>(dx * dx + dy * dy <= cellLimit)
                                 << (other & 63);
        }
    }
    markLoose(fast, x, y, found);
    markLoose(settled, x, y, found);
    found[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    return writeSetBits(found, words, out);
}
