#include "sim/neighbour_lists.hpp"

#include "sim/bits.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// The list holds pairs up to radius + skin apart and stays good while every boid is within
// half the skin of one of its points; these margins take the rounding of the distances
// in both tests out of that reasoning.
constexpr double reachMargin = 1.000001;

// Rounding in a distance is a few ulps of the coordinates; the lists are used only where
// that is far below the margins above.
constexpr double coordinateShare = 1e9;

// Cells a fraction of the reach wide, so that the cells a circle of the reach touches
// cover little more than the circle; smaller ones cost more in rows than they save.
constexpr std::int32_t cellsPerReach = 4;

// 4 bytes an entry: 256 MiB at most.
constexpr std::size_t maxEntries = std::size_t{64} << 20;

bool isFinite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

double squared(double dx, double dy)
{
    return dx * dx + dy * dy;
}

} // namespace

void NeighbourLists::clear()
{
    boidCount = 0;
    builtRadius = -1;
    builtSkin = -1;
}

bool NeighbourLists::holds(std::size_t count, double radius) const
{
    return builtRadius >= 0 && boidCount == count && builtRadius == radius;
}

bool NeighbourLists::covers(std::uint32_t i, double x, double y, double slack) const
{
    if (!isFinite(x, y))
        return true;
    if (std::fabs(x) > coordinateLimit || std::fabs(y) > coordinateLimit || !(slack < tolerance))
        return false;
    const double within = (tolerance - slack) * (tolerance - slack);
    for (std::uint32_t p = firstPoint[i]; p < firstPoint[i + 1]; ++p)
    {
        if (squared(x - pointX[p], y - pointY[p]) <= within)
            return true;
    }
    return false;
}

std::size_t NeighbourLists::memoryBytes() const
{
    std::size_t bytes =
        (pointX.capacity() + pointY.capacity() + sortedX.capacity() + sortedY.capacity()) *
            sizeof(double) +
        (pointOwner.capacity() + firstPoint.capacity() + cellStart.capacity() +
         sortedOwner.capacity() + partOf.capacity()) *
            sizeof(std::uint32_t);
    for (const Part& part : parts)
    {
        bytes += part.candidates.capacity() * sizeof(std::uint32_t) +
                 (part.offsets.capacity() + part.found.capacity()) * sizeof(std::uint64_t);
    }
    return bytes;
}

void NeighbourLists::addPoints(const double* xs, const double* ys, std::size_t count,
                               const WrapArea* area)
{
    pointX.clear();
    pointY.clear();
    pointOwner.clear();
    firstPoint.assign(count + 1, 0);
    const double half = builtSkin / 2;
    for (std::size_t i = 0; i < count; ++i)
    {
        firstPoint[i] = static_cast<std::uint32_t>(pointX.size());
        if (!isFinite(xs[i], ys[i]))
            continue;
        // The wrap sends a boid past the right edge to 0 and one past the left edge to the
        // width; a boid within half the skin of an edge may get there before a new build.
        double wrappedX[2] = {xs[i], 0};
        double wrappedY[2] = {ys[i], 0};
        int xCount = 1;
        int yCount = 1;
        if (area != nullptr)
        {
            if (xs[i] > area->width - half)
                wrappedX[xCount++] = 0;
            else if (xs[i] < half)
                wrappedX[xCount++] = area->width;
            if (ys[i] > area->height - half)
                wrappedY[yCount++] = 0;
            else if (ys[i] < half)
                wrappedY[yCount++] = area->height;
        }
        for (int a = 0; a < xCount; ++a)
        {
            for (int b = 0; b < yCount; ++b)
            {
                pointX.push_back(wrappedX[a]);
                pointY.push_back(wrappedY[b]);
                pointOwner.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    firstPoint[count] = static_cast<std::uint32_t>(pointX.size());
}

void NeighbourLists::buildGrid(double cell)
{
    const std::size_t count = pointX.size();
    frame = CellFrame::over(pointX.data(), pointY.data(), count, cell);

    // A counting sort of the points by cell.
    const std::size_t cellCount =
        static_cast<std::size_t>(frame.columns) * static_cast<std::size_t>(frame.rows);
    cellStart.assign(cellCount + 1, 0);
    std::vector<std::uint32_t> pointCell(count);
    for (std::size_t p = 0; p < count; ++p)
    {
        pointCell[p] = static_cast<std::uint32_t>(frame.cellOf(pointX[p], pointY[p]));
        ++cellStart[pointCell[p] + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c)
        cellStart[c + 1] += cellStart[c];
    sortedX.resize(count);
    sortedY.resize(count);
    sortedOwner.resize(count);
    std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
    for (std::size_t p = 0; p < count; ++p)
    {
        const std::uint32_t slot = next[pointCell[p]]++;
        sortedX[slot] = pointX[p];
        sortedY[slot] = pointY[p];
        sortedOwner[slot] = pointOwner[p];
    }
}

bool NeighbourLists::build(const double* xs, const double* ys, std::size_t count, double radius,
                           double skin, const WrapArea* area, WorkerPool* pool)
{
    clear();
    const double reach = (radius + skin) * reachMargin;
    tolerance = skin * toleranceShare;
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (isFinite(xs[i], ys[i]))
            largest = std::max({largest, std::fabs(xs[i]), std::fabs(ys[i])});
    }
    if (area != nullptr)
        largest = std::max({largest, area->width, area->height});
    coordinateLimit = tolerance * coordinateShare;
    if (!(largest <= coordinateLimit) || !std::isfinite(reach) || !(tolerance > 0))
        return false;

    builtRadius = radius;
    builtSkin = skin;
    boidCount = count;
    addPoints(xs, ys, count, area);
    buildGrid(reach / cellsPerReach);

    // Each part of the flock, a run of consecutive indices, has its lists made on its own
    // (on its own thread where there is a pool); they are then put one after another.
    const unsigned partCount = pool != nullptr ? pool->helpers() + 1 : 1;
    parts.resize(partCount);
    const auto makePart = [&](unsigned t)
    { makeLists(parts[t], count * t / partCount, count * (t + 1) / partCount, reach); };
    if (pool != nullptr)
        pool->run(makePart);
    else
        makePart(0);

    std::size_t total = 0;
    for (unsigned t = 0; t < partCount; ++t)
        total += parts[t].candidates.size();
    // Where nearly everyone is everyone's neighbour the lists would hold the whole flock
    // per boid; the grid does as well then, without the memory.
    if (total > maxEntries)
    {
        clear();
        return false;
    }
    partOf.resize(count);
    for (unsigned t = 0; t < partCount; ++t)
        std::fill(partOf.begin() + static_cast<std::ptrdiff_t>(parts[t].first),
                  partOf.begin() +
                      static_cast<std::ptrdiff_t>(parts[t].first + parts[t].offsets.size() - 1),
                  t);
    return true;
}

void NeighbourLists::makeLists(Part& part, std::size_t first, std::size_t last, double reach) const
{
    const double reachSquared = reach * reach;
    // Boids are taken in index order and each one's candidates read back in index order
    // from a bitmap, so the part's lists come out one after another, sorted.
    part.first = first;
    part.offsets.clear();
    part.candidates.clear();
    part.found.assign((boidCount + 63) / 64, 0);
    for (std::size_t j = first; j < last; ++j)
    {
        part.offsets.push_back(part.candidates.size());
        for (std::uint32_t b = firstPoint[j]; b < firstPoint[j + 1]; ++b)
            markNear(part.found.data(), pointX[b], pointY[b], reach, reachSquared);
        // Only identity decides which boid is itself; one on the same point still counts.
        part.found[j >> 6] &= ~(std::uint64_t{1} << (j & 63));
        takeFound(part);
    }
    part.offsets.push_back(part.candidates.size());
}

void NeighbourLists::markNear(std::uint64_t* bits, double x, double y, double reach,
                              double reachSquared) const
{
    // Only the cells that the circle of the reach around (x, y) touches, row by row. The
    // row and column of a coordinate never decrease as it grows, so every point within
    // the reach lies in the rows of y +- reach; in each, within the half-width of the
    // circle at the row's nearest edge, taken a little wide for the rounding of edges.
    const double cell = frame.cellSize;
    const double wide = reach * (1 + 1e-6);
    const double* const sx = sortedX.data();
    const double* const sy = sortedY.data();
    const std::uint32_t* const owner = sortedOwner.data();
    const std::int32_t lastRow = frame.rowOf(y + wide);
    for (std::int32_t r = frame.rowOf(y - wide); r <= lastRow; ++r)
    {
        const double top = frame.originY + r * cell;
        const double gap = std::max({0.0, top - y, y - (top + cell)}) - cell * 1e-6;
        const double halfWidth = gap > 0 ? std::sqrt(std::max(0.0, wide * wide - gap * gap)) : wide;
        // The cells of one row lie one after another, so a row's part of the block is one run.
        const std::size_t rowStart =
            static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns);
        const std::uint32_t first =
            cellStart[rowStart + static_cast<std::size_t>(frame.columnOf(x - halfWidth))];
        const std::uint32_t last =
            cellStart[rowStart + static_cast<std::size_t>(frame.columnOf(x + halfWidth)) + 1];
        for (std::uint32_t k = first; k < last; ++k)
        {
            const double dx = x - sx[k];
            const double dy = y - sy[k];
            const std::uint64_t near = dx * dx + dy * dy <= reachSquared ? 1 : 0;
            bits[owner[k] >> 6] |= near << (owner[k] & 63);
        }
    }
}

void NeighbourLists::takeFound(Part& part)
{
    takeSetBits(part.found.data(), part.found.size(),
                [&](std::uint32_t index) { part.candidates.push_back(index); });
}
