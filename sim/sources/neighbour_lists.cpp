#include "sim/sources/neighbour_lists.hpp"

#include "sim/bits.hpp"
#include "sim/faults.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <utility>

namespace
{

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
         sortedOwner.capacity() + members.capacity()) *
            sizeof(std::uint32_t) +
        imageCode.capacity() * sizeof(std::uint8_t) + groups.capacity() * sizeof(Group) +
        (listBegin.capacity() + listEnd.capacity()) * sizeof(const std::uint32_t*);
    for (const Part& part : parts)
    {
        bytes += (part.candidates.capacity() + part.picked.capacity()) * sizeof(std::uint32_t) +
                 (part.ends.capacity() + part.found.capacity()) * sizeof(std::uint64_t);
    }
    const GroupScratch& g = groupScratch;
    bytes +=
        (g.ownX.capacity() + g.ownY.capacity()) * sizeof(double) +
        (g.owner.capacity() + g.cellOfOwn.capacity() + g.start.capacity() + g.sorted.capacity()) *
            sizeof(std::uint32_t);
    return bytes;
}

std::size_t NeighbourLists::mostBytesBesideCandidates(std::size_t count, unsigned threads)
{
    // A boid has up to four points, each about 56 bytes in the points, the sorted points and
    // the cells (at most four a point); the boid about 90 in its group, its list's ends and
    // the grouping, and its list's pointers. Every buffer may hold twice what it needs, as
    // a vector grows; each part has a bitmap over the boids.
    const std::size_t parts = std::size_t{std::max(threads, 1u)} * tuning::lists::partsPerThread;
    return count * bytesPerBoid + parts * (count / 8 + 16) + 4096;
}

void NeighbourLists::addPoints(const double* xs, const double* ys, std::size_t count,
                               const WrapArea* area)
{
    pointX.clear();
    pointY.clear();
    pointOwner.clear();
    firstPoint.assign(count + 1, 0);
    imageCode.assign(count, 0);
    wrapArea = area != nullptr ? *area : WrapArea{};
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
        std::uint8_t xImage = 0;
        std::uint8_t yImage = 0;
        if (area != nullptr)
        {
            if (xs[i] > area->width - half)
                xImage = 1;
            else if (xs[i] < half)
                xImage = 2;
            if (ys[i] > area->height - half)
                yImage = 1;
            else if (ys[i] < half)
                yImage = 2;
            if (xImage != 0)
                wrappedX[xCount++] = xImage == 1 ? 0 : area->width;
            if (yImage != 0)
                wrappedY[yCount++] = yImage == 1 ? 0 : area->height;
        }
        imageCode[i] = static_cast<std::uint8_t>(3 * xImage + yImage);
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
                           double skin, const WrapArea* area, WorkerPool* pool, unsigned threads)
{
    clear();
    const double listReach = (radius + skin) * (1 + tuning::margins::listReach);
    tolerance = skin * tuning::lists::toleranceShare;
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (isFinite(xs[i], ys[i]))
            largest = std::max({largest, std::fabs(xs[i]), std::fabs(ys[i])});
    }
    if (area != nullptr)
        largest = std::max({largest, area->width, area->height});
    coordinateLimit = tolerance * tuning::margins::listCoordinates;
    // The lists compare squared distances. With a reach whose square overflows, the
    // tolerance's square can too, and then every boid would count as covered wherever it
    // went; such a reach takes in the whole flock anyway.
    if (!(largest <= coordinateLimit) || !std::isfinite(listReach * listReach) || !(tolerance > 0))
        return false;
    // The lists only save time: where their memory cannot be had, the pass goes on without
    // them, and the memory they held goes back to the system.
    try
    {
        if (faults::listMemoryRefused())
            throw std::bad_alloc();
        return make(xs, ys, count, radius, skin, area, pool, threads);
    }
    catch (const std::bad_alloc&)
    {
        *this = NeighbourLists();
        return false;
    }
}

bool NeighbourLists::make(const double* xs, const double* ys, std::size_t count, double radius,
                          double skin, const WrapArea* area, WorkerPool* pool, unsigned threads)
{
    const double listReach = (radius + skin) * (1 + tuning::margins::listReach);
    builtRadius = radius;
    builtSkin = skin;
    boidCount = count;
    addPoints(xs, ys, count, area);
    buildGrid(listReach / tuning::lists::cellsPerReach);
    makeGroups(count);

    // Each part, a run of groups, has its lists made on its own. With threads there are a
    // few parts per thread, taken in turn: groups in a crowd have longer lists than those
    // at the flock's edge, and a thread that drew the crowd would keep the others waiting.
    const unsigned threadCount = pool != nullptr ? std::min(threads, pool->helpers() + 1) : 1;
    const std::size_t partCount =
        threadCount > 1 ? std::size_t{threadCount} * tuning::lists::partsPerThread : 1;
    const std::size_t groupCount = groups.size();
    // Parts are kept when fewer are needed, and with them their lists' memory: a count
    // of threads tried now and then would otherwise free and take it again each time.
    if (parts.size() < partCount)
        parts.resize(partCount);
    partsUsed = partCount;
    std::atomic<std::size_t> nextPart{0};
    std::atomic<bool> refused{false};
    // The entries the parts have made so far: once past the cap, every part stops at its
    // next list, so that a crowd where everyone is everyone's neighbour costs the cap's
    // memory and time, not the whole lists'.
    EntryCount entries;
    entries.most = std::min(tuning::lists::mostEntries, faults::listEntriesAllowed());
    std::atomic<bool> pastCap{false};
    const auto makeParts = [&](unsigned)
    {
        // A helper thread must not throw: it says so, and the build fails on the caller's.
        try
        {
            for (std::size_t t = nextPart++; t < partCount; t = nextPart++)
            {
                if (!makeLists(parts[t], groupCount * t / partCount,
                               groupCount * (t + 1) / partCount, listReach, entries))
                {
                    pastCap = true;
                    nextPart = partCount;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            refused = true;
            nextPart = partCount;
        }
    };
    if (pool != nullptr)
        pool->run(makeParts, threadCount);
    else
        makeParts(0);
    if (refused)
        throw std::bad_alloc();

    std::size_t total = 0;
    for (std::size_t t = 0; t < partsUsed; ++t)
        total += parts[t].candidates.size();
    entriesMade = total;
    // Where nearly everyone is everyone's neighbour the lists would hold the whole flock
    // per cell; the grid does as well then, without the memory.
    if (pastCap || total > entries.most)
    {
        // A build within the cap keeps its parts' memory for the next; this one took more
        // than any such build holds, and gives it back.
        for (Part& part : parts)
            std::vector<std::uint32_t>().swap(part.candidates);
        clear();
        return false;
    }
    // Each part keeps the room its largest lists took; as a crowd moves from part to part,
    // the room kept could add up to far more than any one build needs.
    std::size_t room = 0;
    for (const Part& part : parts)
        room += part.candidates.capacity();
    if (room > 2 * entries.most)
    {
        for (Part& part : parts)
            std::vector<std::uint32_t>(part.candidates).swap(part.candidates);
    }
    // A boid with no finite point is in no group, and has no candidates.
    listBegin.assign(count, nullptr);
    listEnd.assign(count, nullptr);
    for (std::size_t t = 0; t < partsUsed; ++t)
    {
        const Part& part = parts[t];
        std::size_t start = 0;
        for (std::size_t k = 0; k < part.ends.size(); ++k)
        {
            const Group& group = groups[part.firstGroup + k];
            for (std::uint32_t m = group.firstMember; m < group.lastMember; ++m)
            {
                listBegin[members[m]] = part.candidates.data() + start;
                listEnd[members[m]] = part.candidates.data() + part.ends[k];
            }
            start = part.ends[k];
        }
    }
    return true;
}

double NeighbourLists::shareCellFor(const std::vector<double>& xs,
                                    const std::vector<double>& ys) const
{
    const double narrow = builtSkin * tuning::lists::shareOfSkin;
    if (xs.empty())
        return narrow;
    const auto [left, right] = std::minmax_element(xs.begin(), xs.end());
    const auto [top, bottom] = std::minmax_element(ys.begin(), ys.end());
    const double area = (*right - *left) * (*bottom - *top);
    const double wide =
        std::sqrt(area * tuning::lists::boidsPerShare / static_cast<double>(xs.size()));
    // The flock's box is not its area, but near enough: a flock gathered in part of it is
    // denser there, and its cells hold more boids than asked.
    if (!(wide <= (builtRadius + builtSkin) * tuning::lists::widestShareOfReach))
        return narrow;
    return std::max(narrow, wide);
}

void NeighbourLists::makeGroups(std::size_t count)
{
    // The boids by the small cell their position falls into and by where the wrap sends
    // them, so that the points of one group's boids lie in at most four small boxes.
    // Its buffers are kept from build to build: a build then asks the C library for
    // nothing once the flock has flown a while, and the memory it holds levels off.
    GroupScratch& g = groupScratch;
    g.ownX.clear();
    g.ownY.clear();
    g.owner.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        if (firstPoint[i + 1] == firstPoint[i])
            continue;
        g.ownX.push_back(pointX[firstPoint[i]]);
        g.ownY.push_back(pointY[firstPoint[i]]);
        g.owner.push_back(static_cast<std::uint32_t>(i));
    }
    const std::size_t owned = g.ownX.size();
    const double asked = shareCellFor(g.ownX, g.ownY);
    const CellFrame share = CellFrame::over(g.ownX.data(), g.ownY.data(), owned, asked);
    // A flock spread so far that the cells come out much wider than asked shares nothing:
    // boids of one cell could then be far apart.
    const bool sharing = share.cellSize <= 2 * asked;
    shareCell = sharing ? share.cellSize : 0;
    // A counting sort by cell, which keeps each cell's boids in index order, then by where
    // the wrap sends them within each cell.
    const std::size_t cellCount =
        sharing ? static_cast<std::size_t>(share.columns) * static_cast<std::size_t>(share.rows)
                : owned;
    g.cellOfOwn.resize(owned);
    g.start.assign(cellCount + 1, 0);
    for (std::size_t k = 0; k < owned; ++k)
    {
        g.cellOfOwn[k] = sharing ? static_cast<std::uint32_t>(share.cellOf(g.ownX[k], g.ownY[k]))
                                 : static_cast<std::uint32_t>(k);
        ++g.start[g.cellOfOwn[k] + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c)
        g.start[c + 1] += g.start[c];
    members.resize(owned);
    for (std::size_t k = 0; k < owned; ++k)
        members[g.start[g.cellOfOwn[k]]++] = g.owner[k];
    groups.clear();
    std::uint32_t cellBegin = 0;
    for (std::size_t c = 0; c < cellCount; ++c)
    {
        const std::uint32_t cellEnd = g.start[c];
        sortByImage(cellBegin, cellEnd);
        for (std::uint32_t m = cellBegin; m < cellEnd; ++m)
        {
            if (m == cellBegin || imageCode[members[m]] != imageCode[members[m - 1]])
                groups.push_back({m, m, imageCode[members[m]]});
            ++groups.back().lastMember;
        }
        cellBegin = cellEnd;
    }
}

void NeighbourLists::sortByImage(std::uint32_t begin, std::uint32_t end)
{
    // A counting sort over the nine codes, stable, so that each code's members stay in index
    // order: as std::stable_sort, without the buffer it asks for on every call.
    bool mixed = false;
    for (std::uint32_t m = begin + 1; m < end && !mixed; ++m)
        mixed = imageCode[members[m]] != imageCode[members[begin]];
    if (!mixed)
        return;
    std::uint32_t next[10] = {};
    for (std::uint32_t m = begin; m < end; ++m)
        ++next[imageCode[members[m]] + 1];
    for (std::size_t code = 0; code < 9; ++code)
        next[code + 1] += next[code];
    std::vector<std::uint32_t>& sorted = groupScratch.sorted;
    sorted.resize(end - begin);
    for (std::uint32_t m = begin; m < end; ++m)
        sorted[next[imageCode[members[m]]]++] = members[m];
    std::copy(sorted.begin(), sorted.end(), members.begin() + begin);
}

bool NeighbourLists::makeLists(Part& part, std::size_t firstGroup, std::size_t lastGroup,
                               double listReach, EntryCount& entries) const
{
    const double listReachSquared = listReach * listReach;
    part.firstGroup = firstGroup;
    part.candidates.clear();
    part.ends.clear();
    part.found.assign((boidCount + 63) / 64, 0);
    // A list is sorted where it looks at fewer points than this, and the points are counted
    // only as far as that: in a small or dense flock the first row of the first box already
    // holds enough, and every list asks.
    const std::size_t enough = (part.found.size() + tuning::lists::bitmapWordsPerSorted - 1) /
                               tuning::lists::bitmapWordsPerSorted;
    // Entries of this part not yet added to the count: adding every list's would have every
    // thread writing one shared line all the time where the lists are short.
    std::size_t reported = 0;
    for (std::size_t g = firstGroup; g < lastGroup; ++g)
    {
        const std::size_t unreported = part.candidates.size() - reported;
        std::size_t known = 0;
        if (unreported >= tuning::lists::entriesPerReport)
        {
            known = entries.made.fetch_add(unreported, std::memory_order_relaxed) + unreported;
            reported = part.candidates.size();
        }
        else
        {
            known = entries.made.load(std::memory_order_relaxed) + unreported;
        }
        if (known > entries.most)
            return false;
        const Group& group = groups[g];
        // Every boid within the list reach of a member's point is within the list reach of the box
        // around the members' positions, or of its image where the wrap sends them.
        double x0 = pointX[firstPoint[members[group.firstMember]]];
        double y0 = pointY[firstPoint[members[group.firstMember]]];
        double x1 = x0;
        double y1 = y0;
        for (std::uint32_t m = group.firstMember + 1; m < group.lastMember; ++m)
        {
            const std::uint32_t p = firstPoint[members[m]];
            x0 = std::min(x0, pointX[p]);
            x1 = std::max(x1, pointX[p]);
            y0 = std::min(y0, pointY[p]);
            y1 = std::max(y1, pointY[p]);
        }
        Box boxes[4] = {{x0, y0, x1, y1}};
        std::size_t boxCount = 1;
        const int xImage = group.imageCode / 3;
        const int yImage = group.imageCode % 3;
        const double wrappedX = xImage == 1 ? 0 : wrapArea.width;
        const double wrappedY = yImage == 1 ? 0 : wrapArea.height;
        if (xImage != 0)
            boxes[boxCount++] = {wrappedX, y0, wrappedX, y1};
        if (yImage != 0)
            boxes[boxCount++] = {x0, wrappedY, x1, wrappedY};
        if (xImage != 0 && yImage != 0)
            boxes[boxCount++] = {wrappedX, wrappedY, wrappedX, wrappedY};
        // The bitmap is read back whole for every list, which in a large sparse flock costs
        // far more than its few candidates: there they are sorted instead.
        std::size_t looked = 0;
        for (std::size_t b = 0; b < boxCount && looked < enough; ++b)
            looked += pointsNear(boxes[b], listReach, enough - looked);
        if (looked < enough)
        {
            std::vector<std::uint32_t>& picked = part.picked;
            picked.clear();
            for (std::size_t b = 0; b < boxCount; ++b)
                pickNear(picked, boxes[b], listReach, listReachSquared);
            std::sort(picked.begin(), picked.end());
            part.candidates.insert(part.candidates.end(), picked.begin(),
                                   std::unique(picked.begin(), picked.end()));
        }
        else
        {
            for (std::size_t b = 0; b < boxCount; ++b)
                markNear(part.found.data(), boxes[b], listReach, listReachSquared);
            takeFound(part);
        }
        part.ends.push_back(part.candidates.size());
    }
    entries.made.fetch_add(part.candidates.size() - reported, std::memory_order_relaxed);
    return true;
}

template <typename Run>
void NeighbourLists::forEachRun(const Box& box, double listReach, Run run) const
{
    // Only the cells that the box grown by the list reach touches, row by row. The cells within
    // the half-width at the row's farthest edge, taken a little narrow, hold only points
    // within the list reach.
    const double x0 = box.x0;
    const double y0 = box.y0;
    const double x1 = box.x1;
    const double y1 = box.y1;
    const double cell = frame.cellSize;
    const double inner = listReach * (1 - tuning::margins::innerCells);
    const CellFrame::Span rows = frame.rowsNear(y0, y1, listReach);
    for (std::int32_t r = rows.first; r <= rows.last; ++r)
    {
        const double top = frame.originY + r * cell;
        const CellFrame::Span columns = frame.columnsNear(r, x0, y0, x1, y1, listReach);
        // The cells of one row lie one after another, so a row's part of the block is one run.
        const std::size_t rowStart =
            static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns);
        const std::uint32_t first = cellStart[rowStart + static_cast<std::size_t>(columns.first)];
        const std::uint32_t last = cellStart[rowStart + static_cast<std::size_t>(columns.last) + 1];
        // The row's cells that lie wholly within the list reach, even where the box is farthest
        // from them, need no test: most of the points are in those, the middle of the run.
        std::uint32_t innerFirst = last;
        std::uint32_t innerLast = last;
        const double farGap =
            std::max({0.0, y0 - top, top + cell - y1}) + cell * tuning::margins::innerCells;
        if (farGap < inner)
        {
            const double innerHalf = std::sqrt(inner * inner - farGap * farGap);
            const std::int32_t firstColumn = frame.columnOf(x0 - innerHalf) + 1;
            const std::int32_t lastColumn = frame.columnOf(x1 + innerHalf) - 1;
            if (firstColumn <= lastColumn)
            {
                innerFirst = cellStart[rowStart + static_cast<std::size_t>(firstColumn)];
                innerLast = cellStart[rowStart + static_cast<std::size_t>(lastColumn) + 1];
            }
        }
        if (!run(first, innerFirst, innerLast, last))
            return;
    }
}

std::size_t NeighbourLists::pointsNear(const Box& box, double listReach, std::size_t enough) const
{
    std::size_t points = 0;
    forEachRun(box, listReach,
               [&](std::uint32_t first, std::uint32_t, std::uint32_t, std::uint32_t last)
               {
                   points += last - first;
                   return points < enough;
               });
    return points;
}

void NeighbourLists::markNear(std::uint64_t* bits, const Box& box, double listReach,
                              double listReachSquared) const
{
    const double* const sx = sortedX.data();
    const double* const sy = sortedY.data();
    const std::uint32_t* const owner = sortedOwner.data();
    const auto markTested = [&](std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t k = from; k < to; ++k)
        {
            const double dx = std::max({box.x0 - sx[k], sx[k] - box.x1, 0.0});
            const double dy = std::max({box.y0 - sy[k], sy[k] - box.y1, 0.0});
            const std::uint64_t near = dx * dx + dy * dy <= listReachSquared ? 1 : 0;
            bits[owner[k] >> 6] |= near << (owner[k] & 63);
        }
    };
    forEachRun(box, listReach,
               [&](std::uint32_t first, std::uint32_t innerFirst, std::uint32_t innerLast,
                   std::uint32_t last)
               {
                   markTested(first, innerFirst);
                   for (std::uint32_t k = innerFirst; k < innerLast; ++k)
                       bits[owner[k] >> 6] |= std::uint64_t{1} << (owner[k] & 63);
                   markTested(innerLast, last);
                   return true;
               });
}

void NeighbourLists::pickNear(std::vector<std::uint32_t>& picked, const Box& box, double listReach,
                              double listReachSquared) const
{
    // The very test of markNear, so that both give the same lists.
    const auto pickTested = [&](std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t k = from; k < to; ++k)
        {
            const double dx = std::max({box.x0 - sortedX[k], sortedX[k] - box.x1, 0.0});
            const double dy = std::max({box.y0 - sortedY[k], sortedY[k] - box.y1, 0.0});
            if (dx * dx + dy * dy <= listReachSquared)
                picked.push_back(sortedOwner[k]);
        }
    };
    forEachRun(box, listReach,
               [&](std::uint32_t first, std::uint32_t innerFirst, std::uint32_t innerLast,
                   std::uint32_t last)
               {
                   pickTested(first, innerFirst);
                   picked.insert(picked.end(), sortedOwner.begin() + innerFirst,
                                 sortedOwner.begin() + innerLast);
                   pickTested(innerLast, last);
                   return true;
               });
}

void NeighbourLists::takeFound(Part& part)
{
    takeSetBits(part.found.data(), part.found.size(),
                [&](std::uint32_t index) { part.candidates.push_back(index); });
}
