/*
 * Files each boid's position under the cell it stands in and answers a range search by testing the
 * cells around the asking boid. After build, each change of position must go through move, as find
 * takes the other boids' positions from the cells. cellIndex and slotIndex tell where a boid is
 * stored, so it can be taken out without a search. Cells made outside the block stay until the
 * next build. Searches share one bitmap and one distance buffer, so two must not run on a grid at
 * once.
 */
#include "sim/sources/grid_search.hpp"

#include "sim/bits.hpp"
#include "sim/cpu_features.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// The squared distances from (x, y) to a run of positions, with the very operations of the
// plain distance test, so the results are the same bits whichever instructions the loop
// gets.
void plainDistancesTo(double x, double y, const double* __restrict xs, const double* __restrict ys,
                      std::size_t count, double* __restrict out)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const double dx = x - xs[k];
        const double dy = y - ys[k];
        out[k] = dx * dx + dy * dy;
    }
}

#if BOIDS_X86_AVX2
// The same loop, given AVX2 to vectorise with.
__attribute__((target("avx2"))) void avx2DistancesTo(double x, double y,
                                                     const double* __restrict xs,
                                                     const double* __restrict ys, std::size_t count,
                                                     double* __restrict out)
{
    plainDistancesTo(x, y, xs, ys, count, out);
}
#endif

void squaredDistancesTo(double x, double y, const double* xs, const double* ys, std::size_t count,
                        double* out)
{
#if BOIDS_X86_AVX2
    // The AVX2 copy may run only on a processor that has those instructions; elsewhere they would
    // be illegal.
    if (cpuHasAvx2())
    {
        avx2DistancesTo(x, y, xs, ys, count, out);
        return;
    }
#endif
    plainDistancesTo(x, y, xs, ys, count, out);
}

} // namespace

double GridSearch::cellWidthFor(double radius)
{
    // Dividing by cellReach makes that many cells together span the radius; the margin keeps
    // rounding from putting a neighbour one cell too far away.
    return radius * (1 + tuning::margins::currentGridCell) / tuning::current::cellReach;
}

double GridSearch::searchAreaFor(double radius)
{
    const double side = cellWidthFor(radius) * (2 * tuning::current::cellReach + 1);
    return side * side;
}

void GridSearch::build(const double* xs, const double* ys, std::size_t count, double radius,
                       std::size_t first)
{
    const double cell = cellWidthFor(radius);
    frame = CellFrame::overMost(xs, ys, count, std::min(first, count), cell, scratch);
    oneCell = std::isinf(radius) || !std::isfinite(frame.cellSize);
    if (oneCell)
        frame.columns = frame.rows = 1;

    const std::size_t blockCells =
        static_cast<std::size_t>(frame.columns) * static_cast<std::size_t>(frame.rows);
    // This drops the cells made outside the last block, or reuses them where the block has grown.
    // The loop then gives each cell its new place and empties it, keeping its capacity.
    cells.resize(blockCells);
    for (std::size_t c = 0; c < blockCells; ++c)
    {
        Cell& block = cells[c];
        block.place = {static_cast<std::int64_t>(c % static_cast<std::size_t>(frame.columns)),
                       static_cast<std::int64_t>(c / static_cast<std::size_t>(frame.columns))};
        block.x.clear();
        block.y.clear();
        block.index.clear();
    }
    outsideCells.clear();
    cellIndex.assign(count, -1);
    slotIndex.assign(count, 0);
    found.assign((count + 63) / 64, 0);
    squaredDistances.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        insert(static_cast<std::uint32_t>(i), xs[i], ys[i], cellFor(xs[i], ys[i]));
}

GridSearch::Place GridSearch::placeOf(double x, double y) const
{
    // Clamping is monotone and merges only places past the farthest cell, so boids within
    // a cell's width of each other stay in neighbouring cells.
    const auto along = [](double offset, double width)
    {
        const double far = static_cast<double>(tuning::current::farthestCell);
        const double at = std::floor(offset / width);
        // A NaN fails this test and goes to the lowest cell. Both ends are cut off before the
        // cast, which is undefined for a value that does not fit.
        if (!(at > -far))
            return -tuning::current::farthestCell;
        return at < far ? static_cast<std::int64_t>(at) : tuning::current::farthestCell;
    };
    return {along(x - frame.originX, frame.cellSize), along(y - frame.originY, frame.cellSize)};
}

std::int32_t GridSearch::cellAt(Place place) const
{
    if (place.column >= 0 && place.column < frame.columns && place.row >= 0 &&
        place.row < frame.rows)
        return static_cast<std::int32_t>(place.row * frame.columns + place.column);
    const auto held = outsideCells.find(keyOf(place));
    return held == outsideCells.end() ? -1 : held->second;
}

std::int32_t GridSearch::cellFor(double x, double y)
{
    // Tested before finiteness, so that with one cell a boid at an infinite coordinate is stored
    // too: its infinite squared distance can pass an infinite limit.
    if (oneCell)
        return 0;
    if (!std::isfinite(x) || !std::isfinite(y))
        return -1;
    const Place place = placeOf(x, y);
    const std::int32_t held = cellAt(place);
    if (held >= 0)
        return held;
    const auto made = static_cast<std::int32_t>(cells.size());
    // Growing the vector may move the cells in memory, so no reference into `cells` may be held
    // across a call.
    cells.push_back(Cell{place, {}, {}, {}});
    outsideCells.emplace(keyOf(place), made);
    return made;
}

std::uint64_t GridSearch::keyOf(Place place)
{
    // Within the farthest cell each way, a column and a row fit 32 bits each.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(place.column)) << 32 |
           static_cast<std::uint32_t>(place.row);
}

void GridSearch::insert(std::uint32_t index, double x, double y, std::int32_t cell)
{
    cellIndex[index] = cell;
    if (cell < 0)
        return;
    Cell& target = cells[static_cast<std::size_t>(cell)];
    slotIndex[index] = static_cast<std::uint32_t>(target.index.size());
    target.x.push_back(x);
    target.y.push_back(y);
    target.index.push_back(index);
}

void GridSearch::remove(std::uint32_t index)
{
    const std::int32_t cell = cellIndex[index];
    if (cell < 0)
        return;
    Cell& source = cells[static_cast<std::size_t>(cell)];
    const std::uint32_t slot = slotIndex[index];
    // The cell's last boid fills the gap, so only its slot changes and nothing is shifted. Where
    // the removed boid is itself the last, it is copied onto itself and then popped.
    const std::uint32_t last = source.index.back();
    source.x[slot] = source.x.back();
    source.y[slot] = source.y.back();
    source.index[slot] = last;
    slotIndex[last] = slot;
    source.x.pop_back();
    source.y.pop_back();
    source.index.pop_back();
    cellIndex[index] = -1;
}

void GridSearch::move(std::uint32_t index, double x, double y)
{
    const std::int32_t cell = cellFor(x, y);
    // Two equal cells of -1 do not count as staying: a boid in no cell has no slot to write to.
    if (cell >= 0 && cell == cellIndex[index])
    {
        Cell& current = cells[static_cast<std::size_t>(cell)];
        current.x[slotIndex[index]] = x;
        current.y[slotIndex[index]] = y;
        return;
    }
    remove(index);
    insert(index, x, y, cell);
}

std::size_t GridSearch::find(std::uint32_t index, double x, double y, double limit,
                             std::uint32_t* out)
{
    const std::int32_t cell = cellIndex[index];
    if (cell < 0)
        return 0;
    // The cells searched surround the one the boid is filed in, while distances are measured from
    // (x, y), so the latest build or move must have given that same position.
    const Place at = cells[static_cast<std::size_t>(cell)].place;
    const std::int64_t reach = tuning::current::cellReach;
    for (std::int64_t r = at.row - reach; r <= at.row + reach; ++r)
    {
        for (std::int64_t c = at.column - reach; c <= at.column + reach; ++c)
        {
            const std::int32_t near = cellAt({c, r});
            if (near < 0)
                continue;
            const Cell& candidates = cells[static_cast<std::size_t>(near)];
            const std::size_t count = candidates.index.size();
            double* distances = squaredDistances.data();
            squaredDistancesTo(x, y, candidates.x.data(), candidates.y.data(), count, distances);
            for (std::size_t k = 0; k < count; ++k)
            {
                const std::uint32_t other = candidates.index[k];
                // A failed test ORs in a zero, and a NaN distance fails. Boid 70 is bit 6 of word
                // 1.
                found[other >> 6] |= static_cast<std::uint64_t>(distances[k] <= limit)
                                     << (other & 63);
            }
        }
    }
    // Only identity decides which boid is itself; a boid on the same point still counts.
    found[index >> 6] &= ~(std::uint64_t{1} << (index & 63));
    std::size_t taken = 0;
    takeSetBits(found.data(), found.size(), [&](std::uint32_t other) { out[taken++] = other; });
    return taken;
}
