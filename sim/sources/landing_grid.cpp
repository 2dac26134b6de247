#include "sim/sources/landing_grid.hpp"

#include "sim/bits.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>

bool LandingGrid::build(const double* xs, const double* ys, std::size_t count, std::size_t from,
                        double searchReach)
{
    reach = searchReach;
    boidCount = 0;
    const double coordinateLimit = reach * tuning::margins::boundCoordinates;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (isFinite(xs[i], ys[i]) &&
            !(std::fabs(xs[i]) <= coordinateLimit && std::fabs(ys[i]) <= coordinateLimit))
            return false;
    }
    const double margin = reach * (1 + tuning::margins::distance);
    limit = margin * margin;
    // Boids thrown far after a long frame would otherwise widen every cell, and each boid's
    // candidates with them.
    frame = CellFrame::overMost(xs, ys, count, 0, reach, frameScratch);
    const std::size_t cells =
        static_cast<std::size_t>(frame.columns) * static_cast<std::size_t>(frame.rows);
    ownX.assign(xs, xs + count);
    ownY.assign(ys, ys + count);
    cellOfBoid.assign(count, -1);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (isFinite(xs[i], ys[i]))
            cellOfBoid[i] = frame.cellOf(xs[i], ys[i]);
    }
    waiting.sort(xs, ys, cellOfBoid.data(), count, cells,
                 [from](std::size_t i) { return i >= from; });

    if (latest.size() != cells)
        latest = std::vector<std::atomic<std::uint32_t>>(cells);
    for (std::atomic<std::uint32_t>& cell : latest)
        cell.store(none, std::memory_order_relaxed);
    before.resize(count);
    landX.resize(count);
    landY.resize(count);
    // Stamping the landings with the build spares clearing them before each one.
    if (landedIn.size() != count || stamp == ~std::uint32_t{0})
    {
        landedIn = std::vector<std::atomic<std::uint32_t>>(count);
        stamp = 0;
    }
    ++stamp;
    boidCount = count;
    landedBelow.store(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < from; ++i)
        land(static_cast<std::uint32_t>(i), xs[i], ys[i]);
    return true;
}

void LandingGrid::land(std::uint32_t i, double x, double y)
{
    if (isFinite(x, y))
    {
        landX[i] = x;
        landY[i] = y;
        std::atomic<std::uint32_t>& cell = latest[static_cast<std::size_t>(frame.cellOf(x, y))];
        before[i] = cell.load(std::memory_order_relaxed);
        while (!cell.compare_exchange_weak(before[i], i, std::memory_order_release,
                                           std::memory_order_relaxed))
        {
        }
    }
    // Said after it is in its cell: whoever sees it landed finds it there.
    landedIn[i].store(stamp, std::memory_order_release);
    std::size_t mark = landedBelow.load(std::memory_order_acquire);
    while (mark < boidCount && landed(mark))
    {
        if (landedBelow.compare_exchange_weak(mark, mark + 1, std::memory_order_acq_rel))
            ++mark;
    }
}

std::size_t LandingGrid::candidatesOf(std::uint32_t i, Search& search, std::uint32_t* out) const
{
    const std::int32_t cell = cellOfBoid[i];
    if (cell < 0)
        return 0;
    const std::size_t words = (boidCount + 63) / 64;
    if (search.found.size() != words)
        search.found.assign(words, 0);
    std::uint64_t* const found = search.found.data();
    // The earlier boids still stepping, first: one that lands after this look is in its
    // cell by the time the cells are read, and one that had not is taken as it is.
    for (std::size_t j = landedBelow.load(std::memory_order_acquire); j < i; ++j)
    {
        if (!landed(j))
            found[j >> 6] |= std::uint64_t{1} << (j & 63);
    }
    const double x = ownX[i];
    const double y = ownY[i];
    // The spans are taken wider than the margin on the limit, so they hold every boid that
    // passes it; a boid landed outside the frame is in its border cells.
    const CellFrame::Span rows = frame.rowsNear(y, y, reach);
    for (std::int32_t r = rows.first; r <= rows.last; ++r)
    {
        const CellFrame::Span columns = frame.columnsNear(r, x, y, x, y, reach);
        const std::size_t rowStart =
            static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns);
        for (std::size_t c = rowStart + static_cast<std::size_t>(columns.first);
             c <= rowStart + static_cast<std::size_t>(columns.last); ++c)
        {
            for (std::size_t k = waiting.start[c]; k < waiting.start[c + 1]; ++k)
            {
                const double dx = x - waiting.x[k];
                const double dy = y - waiting.y[k];
                const std::uint32_t other = waiting.index[k];
                found[other >> 6] |=
                    static_cast<std::uint64_t>(other > i && dx * dx + dy * dy <= limit)
                    << (other & 63);
            }
            for (std::uint32_t other = latest[c].load(std::memory_order_acquire); other != none;
                 other = before[other])
            {
                const double dx = x - landX[other];
                const double dy = y - landY[other];
                found[other >> 6] |=
                    static_cast<std::uint64_t>(other < i && dx * dx + dy * dy <= limit)
                    << (other & 63);
            }
        }
    }
    return writeSetBits(found, words, out);
}
