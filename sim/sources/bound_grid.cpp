/*
 * Finds, for a boid, the others that may come within reach of it during a pass, working from
 * copied build positions and each boid's own movement allowance. build() picks out the few largest
 * allowances to be tested singly, and sortIntoTiers() puts the rest into cells by search radius.
 * share() may then make one list per occupied cell, on several threads. candidatesOf() answers
 * from that list or from searchAlone(), and adds boids that settle() recorded since the build.
 * Searches mark a bitmap over boid indices, which gives ascending order and drops duplicates when
 * written out.
 */
#include "sim/sources/bound_grid.hpp"

#include "sim/bits.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

namespace
{

// Squared so that callers compare squared distances without a square root. The distance is widened
// first, so that rounding cannot drop a boid lying right at it. An infinite distance stays
// infinite.
double limitFor(double distance)
{
    const double limit = distance * (1 + tuning::margins::distance);
    return limit * limit;
}

} // namespace

// The starting bounds are inverted, so the first point sets all four of them.
void BoundGrid::Box::add(double x, double y)
{
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    ++count;
}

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

// The inputs are copied, since later searches measure from the positions at the build even after
// boids have moved. Sharing and settled boids of the previous build are dropped here, so share()
// has to be called again after each build.
bool BoundGrid::build(const double* xs, const double* ys, const double* given, std::size_t count,
                      double searchReach)
{
    reach = searchReach;
    boidCount = 0;
    shared = false;
    fast.clear();
    settled.clear();
    allowances.assign(given, given + count);
    ownX.assign(xs, xs + count);
    ownY.assign(ys, ys + count);
    const double coordinateLimit = reach * tuning::margins::boundCoordinates;
    order.clear();
    Box whole;
    for (std::size_t i = 0; i < count; ++i)
    {
        // A NaN allowance would hide its boid from every search.
        if (std::isnan(allowances[i]) || allowances[i] < 0)
            allowances[i] = std::numeric_limits<double>::infinity();
        // A boid without a finite position counts neither towards the box nor towards the ranking
        // of allowances, and gets cell -1 later.
        if (!isFinite(xs[i], ys[i]))
            continue;
        if (!(std::fabs(xs[i]) <= coordinateLimit && std::fabs(ys[i]) <= coordinateLimit))
            return false;
        order.push_back(allowances[i]);
        whole.add(xs[i], ys[i]);
    }
    double widest = 0;
    double median = 0;
    if (!order.empty())
    {
        // Descending partial sort: the allowances before this position are at least as large as
        // the one at it. With 1000 boids and a divisor of 100, position 10 becomes the widest and
        // at most ten boids exceed it. With fewer boids than the divisor, position 0 is the
        // maximum and none is left over.
        const auto kept = order.begin() + static_cast<std::ptrdiff_t>(
                                              order.size() / tuning::bounded::boidsPerLoose);
        std::nth_element(order.begin(), kept, order.end(), std::greater<>());
        widest = median = *kept;
        // In most flocks more than half the allowances need a search nearly as wide as the
        // widest, and one tier holds them all: the median is looked for only where it may
        // lie lower.
        const double low = (reach + widest) / tuning::bounded::tierRadiusRatio - reach;
        // An allowance of low or more needs a radius within the tier ratio of the widest. With
        // reach 10, widest 30 and ratio 2, low is 40 / 2 - 10 = 10. If more than half reach it, so
        // does the median, and the partial sort below is saved.
        const auto within = static_cast<std::size_t>(
            std::count_if(order.begin(), order.end(), [low](double a) { return a >= low; }));
        if (std::isfinite(widest) && within <= order.size() / 2)
        {
            const auto middle = order.begin() + static_cast<std::ptrdiff_t>(order.size() / 2);
            // The entries before kept are already the largest, so ranking from kept onwards still
            // puts the true median in the middle.
            std::nth_element(kept, middle, order.end(), std::greater<>());
            median = *middle;
        }
    }
    wholeArea = whole.area();
    sortIntoTiers(xs, ys, count, widest, median);
    boidCount = count;
    return true;
}

void BoundGrid::sortIntoTiers(const double* xs, const double* ys, std::size_t count, double widest,
                              double median)
{
    // Search radii of equal ratios from the widest down to the median's, each at most
    // tuning::bounded::tierRadiusRatio times the next where the tiers allowed are enough.
    // Where the widest search is within that of the median's, as in a flock that has flown
    // on short frames, one tier holds them all: another would cost every search its rows
    // and save little of its area.
    constexpr std::size_t most = tuning::bounded::mostTiers;
    static_assert(most < noTier, "a boid's tier must fit beside the mark for none");
    double bounds[most] = {widest};
    std::size_t bandCount = 1;
    const double span = (reach + widest) / (reach + median);
    if (std::isfinite(span) && span > tuning::bounded::tierRadiusRatio)
    {
        // With reach 10, widest 70, median 0 and ratio 2, the span is 80 / 10 = 8 and three tiers
        // are needed. Their radii are 80, 40 and 20, so the bounds are 70, 30 and 10. If only two
        // tiers were allowed, the ratio would grow to the square root of 8.
        const double tiersNeeded =
            std::ceil(std::log(span) / std::log(tuning::bounded::tierRadiusRatio));
        bandCount = std::min(most, static_cast<std::size_t>(tiersNeeded));
        const double ratio = std::pow(span, 1.0 / static_cast<double>(bandCount));
        double radius = reach + widest;
        for (std::size_t t = 1; t < bandCount; ++t)
        {
            radius /= ratio;
            bounds[t] = radius - reach;
        }
    }
    Box boxes[most];
    tierOfBoid.assign(count, noTier);
    std::size_t inCells = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double allowance = allowances[i];
        if (!isFinite(xs[i], ys[i]))
            continue;
        // Larger than every tier's bound: the boid goes to the loose ones with a limit from its
        // own allowance, and keeps the mark for no tier.
        if (!(allowance <= widest))
        {
            fast.add(static_cast<std::uint32_t>(i), xs[i], ys[i], limitFor(reach + allowance));
            continue;
        }
        std::size_t t = 0;
        // Moves to the narrowest tier whose bound still covers the allowance. With bounds 70, 30
        // and 10, an allowance of 12 passes 30 but not 10 and lands in tier 1. Choosing a tier
        // with a smaller bound would let the boid move further than it is searched for.
        while (t + 1 < bandCount && allowance <= bounds[t + 1])
            ++t;
        tierOfBoid[i] = static_cast<std::uint8_t>(t);
        boxes[t].add(xs[i], ys[i]);
        ++inCells;
    }
    tiers.clear();
    meanSearchArea = 0;
    Tier ofBand[most];
    std::size_t cells = 0;
    for (std::size_t t = 0; t < bandCount; ++t)
    {
        const Box& box = boxes[t];
        // An empty tier has no box to lay cells over. It is left out of tiers, while ofBand keeps
        // its slot, so the numbers in tierOfBoid still index ofBand correctly.
        if (box.count == 0)
            continue;
        Tier& tier = ofBand[t];
        tier.radius = reach + bounds[t];
        tier.limit = limitFor(tier.radius);
        tier.frame = CellFrame::overBox(box.minX, box.minY, box.maxX, box.maxY, box.count,
                                        tier.radius / tuning::bounded::cellsPerRadius);
        // The tiers share one cell numbering, laid end to end: if the first has 6 columns and 4
        // rows, it takes cells 0 to 23 and the next starts at 24.
        tier.firstCell = cells;
        cells += static_cast<std::size_t>(tier.frame.columns) *
                 static_cast<std::size_t>(tier.frame.rows);
        meanSearchArea += static_cast<double>(box.count) / static_cast<double>(inCells) *
                          std::min(wholeArea, 3.141592653589793 * tier.radius * tier.radius);
        tiers.push_back(tier);
    }
    cellOfBoid.assign(count, -1);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!isFinite(xs[i], ys[i]))
            continue;
        const std::uint8_t t = tierOfBoid[i];
        // A loose boid gets 0 merely to differ from -1, which means no position. It does not stand
        // in cell 0, and the predicate passed to the sort keeps it out.
        cellOfBoid[i] = t == noTier ? 0
                                    : static_cast<std::int32_t>(ofBand[t].firstCell) +
                                          ofBand[t].frame.cellOf(xs[i], ys[i]);
    }
    slow.sort(xs, ys, cellOfBoid.data(), count, cells,
              [&](std::size_t i) { return tierOfBoid[i] != noTier; });
}

// The limit is the reach alone, as the boid moves no more. Its old entry in the cells or among the
// fast ones remains, so it may be found twice; the bitmap or the union merges the two.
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
        // Index 130 is bit 2 of word 2. Setting a bit twice changes nothing.
        found[other >> 6] |= std::uint64_t{1} << (other & 63);
    }
}

template <typename Visit> void BoundGrid::forEachRun(const Box& box, Visit visit) const
{
    // The spans are taken wider than the margin on the limit, so they hold every boid that
    // passes it.
    for (const Tier& tier : tiers)
    {
        const CellFrame& frame = tier.frame;
        const CellFrame::Span rows = frame.rowsNear(box.minY, box.maxY, tier.radius);
        for (std::int32_t r = rows.first; r <= rows.last; ++r)
        {
            const CellFrame::Span columns =
                frame.columnsNear(r, box.minX, box.minY, box.maxX, box.maxY, tier.radius);
            const std::size_t rowStart =
                tier.firstCell +
                static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns);
            // Neighbouring cells of a row are consecutive in the sorted arrays, so one run covers
            // them all. With firstCell 24, 6 columns and row 2, the row starts at cell 36; columns
            // 1 to 3 run from start[37] up to start[40].
            visit(tier, slow.start[rowStart + static_cast<std::size_t>(columns.first)],
                  slow.start[rowStart + static_cast<std::size_t>(columns.last) + 1]);
        }
    }
}

void BoundGrid::prepare(Search& search) const
{
    search.found.assign((boidCount + 63) / 64, 0);
    search.near.reserve(static_cast<std::size_t>(tuning::bounded::settlesPerPass) + 1);
}

// Workers need no lock: each fills its own part and bitmap, and writes the list entries of just
// the cells it took.
bool BoundGrid::share(WorkerPool* pool, unsigned workers)
{
    shared = false;
    const std::size_t cells = slow.start.empty() ? 0 : slow.start.size() - 1;
    const unsigned used = pool != nullptr ? std::max(1u, workers) : 1u;
    const std::size_t words = (boidCount + 63) / 64;
    // The offsets into a part are 32 bits wide.
    const std::size_t most = std::min(tuning::bounded::sharedEntriesPerBoid * boidCount,
                                      std::size_t{std::numeric_limits<std::uint32_t>::max() / 2});
    try
    {
        sharedLists.assign(cells, SharedList{});
        if (parts.size() < used)
            parts.resize(used);
        if (shareFound.size() < used)
            shareFound.resize(used);
        for (unsigned w = 0; w < used; ++w)
        {
            parts[w].clear();
            shareFound[w].assign(words, 0);
        }
    }
    catch (const std::bad_alloc&)
    {
        parts.clear();
        shareFound.clear();
        return false;
    }
    // Cells are taken a few at a time, as the crowded ones cost far more than the rest.
    constexpr std::size_t cellsPerTake = 16;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> entries{0};
    std::atomic<bool> refused{false};
    const auto job = [&](unsigned worker)
    {
        // A helper thread that ran out of memory could not say so: it tells the caller.
        try
        {
            for (;;)
            {
                // Each take claims a separate block of cells, so no cell is handled twice.
                const std::size_t first = next.fetch_add(cellsPerTake);
                if (first >= cells || refused.load(std::memory_order_relaxed))
                    return;
                for (std::size_t cell = first; cell < std::min(cells, first + cellsPerTake); ++cell)
                {
                    if (slow.start[cell] == slow.start[cell + 1])
                        continue;
                    const std::size_t made = shareCell(cell, worker);
                    // fetch_add returns the total before this list, so made is added again to
                    // compare the total including it. The check follows the writing, so the total
                    // can pass the bound before the workers stop.
                    if (entries.fetch_add(made, std::memory_order_relaxed) + made > most)
                    {
                        refused.store(true);
                        return;
                    }
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            refused.store(true);
        }
    };
    if (used > 1)
        pool->run(job, used);
    else
        job(0);
    // shared is still false here, so candidatesOf() searches for each boid alone. Swapping with an
    // empty vector releases the storage, which clear() would keep.
    if (refused.load())
    {
        // Lists too large to be worth their memory give it back.
        for (std::vector<std::uint32_t>& part : parts)
            std::vector<std::uint32_t>().swap(part);
        return false;
    }
    shared = true;
    return true;
}

std::size_t BoundGrid::shareCell(std::size_t cell, unsigned worker)
{
    // The box is drawn around the boids themselves rather than the cell's borders, which keeps the
    // list shorter.
    Box box;
    for (std::size_t k = slow.start[cell]; k < slow.start[cell + 1]; ++k)
        box.add(slow.x[k], slow.y[k]);
    std::uint64_t* const found = shareFound[worker].data();
    // A boid's distance from the box is never more than from any point in it, rounding
    // included, as each difference is rounded from a smaller or equal one: the list holds
    // everything each of its boids' own searches would find.
    const auto gapSquared = [&box](double x, double y)
    {
        // The gap is 0 for a coordinate inside the box. For a box from 2 to 5 and x = 9, it is the
        // largest of -7, 4 and 0, so 4.
        const double dx = std::max({box.minX - x, x - box.maxX, 0.0});
        const double dy = std::max({box.minY - y, y - box.maxY, 0.0});
        return dx * dx + dy * dy;
    };
    std::size_t count = 0;
    forEachRun(box,
               [&](const Tier& tier, std::size_t first, std::size_t last)
               {
                   for (std::size_t k = first; k < last; ++k)
                   {
                       const std::uint32_t other = slow.index[k];
                       const bool near = gapSquared(slow.x[k], slow.y[k]) <= tier.limit;
                       // The test result is shifted in as 0 or 1 instead of branching on it. A
                       // boid is either in one tier's cells or loose, so count matches the number
                       // of bits set.
                       found[other >> 6] |= static_cast<std::uint64_t>(near) << (other & 63);
                       count += near ? 1 : 0;
                   }
               });
    for (std::size_t k = 0; k < fast.index.size(); ++k)
    {
        if (!(gapSquared(fast.x[k], fast.y[k]) <= fast.limit[k]))
            continue;
        const std::uint32_t other = fast.index[k];
        found[other >> 6] |= std::uint64_t{1} << (other & 63);
        ++count;
    }
    // writeSetBits writes a few past the last index.
    std::vector<std::uint32_t>& part = parts[worker];
    const std::size_t at = part.size();
    part.resize(at + count + 64);
    // Nothing here zeroes the bitmap before the worker's next cell, so this relies on writeSetBits
    // leaving it empty.
    const std::size_t written = writeSetBits(found, (boidCount + 63) / 64, part.data() + at);
    part.resize(at + written);
    // Offsets are stored rather than pointers, because a later resize of the part may move its
    // entries.
    sharedLists[cell] = {worker, static_cast<std::uint32_t>(at),
                         static_cast<std::uint32_t>(at + written)};
    return written;
}

BoundGrid::Found BoundGrid::candidatesOf(std::uint32_t i, Search& search, std::uint32_t* out) const
{
    const std::int32_t cell = cellOfBoid[i];
    if (cell < 0)
        return {out, out};
    const std::size_t words = (boidCount + 63) / 64;
    if (search.found.size() != words)
        search.found.assign(words, 0);
    // A loose boid must be searched for alone even when lists are shared: its cell number 0 would
    // give it another cell's list.
    if (!shared || tierOfBoid[i] == noTier)
        return {out, out + searchAlone(i, search.found.data(), out)};
    const SharedList& list = sharedLists[static_cast<std::size_t>(cell)];
    const std::uint32_t* const first = parts[list.part].data() + list.first;
    const std::uint32_t* const end = parts[list.part].data() + list.last;
    // The boids settled since the build are met where they landed.
    std::vector<std::uint32_t>& near = search.near;
    near.clear();
    for (std::size_t k = 0; k < settled.index.size(); ++k)
    {
        const double dx = ownX[i] - settled.x[k];
        const double dy = ownY[i] - settled.y[k];
        if (dx * dx + dy * dy <= settled.limit[k])
            near.push_back(settled.index[k]);
    }
    // The result points straight into the shared list, and out is left untouched.
    if (near.empty())
        return {first, end};
    // The settled boids come in the order they settled, but set_union needs both ranges sorted. A
    // list of 3, 7, 12 with settled 9 and 7 gives 3, 7, 9, 12, with 7 kept once.
    std::sort(near.begin(), near.end());
    return {out, std::set_union(first, end, near.begin(), near.end(), out)};
}

std::size_t BoundGrid::searchAlone(std::uint32_t i, std::uint64_t* found, std::uint32_t* out) const
{
    const std::size_t words = (boidCount + 63) / 64;
    const double x = ownX[i];
    const double y = ownY[i];
    // A box of a single point makes the run search shared with shareCell() serve one boid.
    Box at;
    at.add(x, y);
    forEachRun(at,
               [&](const Tier& tier, std::size_t first, std::size_t last)
               {
                   for (std::size_t k = first; k < last; ++k)
                   {
                       const double dx = x - slow.x[k];
                       const double dy = y - slow.y[k];
                       const std::uint32_t other = slow.index[k];
                       found[other >> 6] |=
                           static_cast<std::uint64_t>(dx * dx + dy * dy <= tier.limit)
                           << (other & 63);
                   }
               });
    markLoose(fast, x, y, found);
    markLoose(settled, x, y, found);
    // The boid finds itself at distance 0, so its own bit is cleared. Shared lists keep it, as
    // they serve several boids.
    found[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    return writeSetBits(found, words, out);
}
