// The candidate lists against a brute-force search: every boid within the radius plus the
// skin of another must be listed, in ascending order, and nobody much farther. A list
// shared by the boids of a small cell may also hold the boid itself, and boids up to about
// the cell's width farther.

#include "sim/faults.hpp"
#include "sim/sources/neighbour_lists.hpp"
#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Layout
{
    std::string name;
    std::size_t count;
    // Positions: uniform over a square of this side, from this origin, on a lattice of
    // this step where it is not 0.
    double side;
    double origin;
    double lattice;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

class Lists : public testing::TestWithParam<Layout>
{
};

TEST_P(Lists, HoldEveryBoidWithinReachAndNobodyFar)
{
    const Layout& layout = GetParam();
    constexpr double radius = 200;
    constexpr double skin = 20;
    std::mt19937_64 random(layout.count);
    std::uniform_real_distribution<double> along(0, layout.side);
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < layout.count; ++i)
    {
        double x = along(random);
        double y = along(random);
        if (layout.lattice > 0)
        {
            x = std::floor(x / layout.lattice) * layout.lattice;
            y = std::floor(y / layout.lattice) * layout.lattice;
        }
        xs.push_back(layout.origin + x);
        ys.push_back(layout.origin + y);
    }

    NeighbourLists lists;
    ASSERT_TRUE(lists.build(xs.data(), ys.data(), xs.size(), radius, skin, nullptr, nullptr, 1));
    ASSERT_TRUE(lists.holds(xs.size(), radius));
    ASSERT_EQ(lists.skin(), skin);
    for (std::uint32_t i = 0; i < xs.size(); ++i)
    {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t j = 0; j < xs.size(); ++j)
        {
            if (j != i && std::hypot(xs[i] - xs[j], ys[i] - ys[j]) <= radius + skin)
                expected.push_back(j);
        }
        std::vector<std::uint32_t> listed(lists.begin(i), lists.end(i));
        std::vector<std::uint32_t> near;
        for (const std::uint32_t j : listed)
        {
            EXPECT_LE(std::hypot(xs[i] - xs[j], ys[i] - ys[j]),
                      (radius + skin) * 1.001 + std::sqrt(2.0) * lists.shareCellWidth())
                << "boid " << i << " lists " << j;
            if (j != i && std::hypot(xs[i] - xs[j], ys[i] - ys[j]) <= radius + skin)
                near.push_back(j);
        }
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << "boid " << i;
        ASSERT_EQ(near, expected) << "boid " << i << " at " << xs[i] << ", " << ys[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Lists,
    testing::Values(Layout{"One", 1, 10, 0, 0}, Layout{"Two", 2, 300, 0, 0},
                    Layout{"Window", 600, 850, 0, 0}, Layout{"Crowd", 80, 4, 0, 0},
                    // Far apart: the frame then has fewer, wider cells than asked for.
                    Layout{"Spread", 300, 1e5, 0, 0}, Layout{"FarFromOrigin", 300, 900, -3e6, 0},
                    // On a lattice of cell edges and of exact reach steps.
                    Layout{"CellEdges", 400, 900, 0, 55}, Layout{"ReachSteps", 200, 2000, 0, 220},
                    // Dense enough for cells wider than half the skin.
                    Layout{"Dense", 3000, 400, 0, 0},
                    // So sparse that many lists hold fewer boids than their bitmap has
                    // words, and some more.
                    Layout{"LargeAndSparse", 4000, 20000, 0, 0}),
    [](const testing::TestParamInfo<Layout>& param) { return param.param.name; });

TEST(Lists, HoldTheBoidsAcrossTheWrap)
{
    // A boid about to wrap past the right edge meets the ones near x = 0 at its height.
    const std::vector<double> xs = {849, 1, 500};
    const std::vector<double> ys = {400, 400, 400};
    const NeighbourLists::WrapArea area{850, 850};
    NeighbourLists lists;
    ASSERT_TRUE(lists.build(xs.data(), ys.data(), xs.size(), 30, 3, &area, nullptr, 1));
    EXPECT_EQ(std::vector<std::uint32_t>(lists.begin(0), lists.end(0)),
              (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(std::vector<std::uint32_t>(lists.begin(1), lists.end(1)),
              (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(std::vector<std::uint32_t>(lists.begin(2), lists.end(2)),
              (std::vector<std::uint32_t>{2}));
    // It stays covered as it wraps.
    EXPECT_TRUE(lists.covers(0, 0.2, 400));
    EXPECT_FALSE(lists.covers(0, 420, 400));
}

class ListsAtAHugeReach : public testing::TestWithParam<double>
{
};

TEST_P(ListsAtAHugeReach, NeverCallABoidThatLeftThemCovered)
{
    // Lists built at a reach, if they are built at all, must see a boid that has moved
    // twice the skin: that it left them, even where the squares of such distances overflow.
    const double reach = GetParam();
    const double skin = reach / 10;
    const std::vector<double> xs = {0, 10, 20};
    const std::vector<double> ys = {0, 0, 0};
    NeighbourLists lists;
    if (!lists.build(xs.data(), ys.data(), xs.size(), reach, skin, nullptr, nullptr, 1))
        return;
    EXPECT_TRUE(lists.covers(0, 1, 0)) << "reach " << reach;
    EXPECT_FALSE(lists.covers(0, 2 * skin, 0)) << "reach " << reach;
    EXPECT_FALSE(lists.covers(0, -2 * skin, 2 * skin)) << "reach " << reach;
}

INSTANTIATE_TEST_SUITE_P(Reaches, ListsAtAHugeReach,
                         testing::Values(1e100, 1e150, 1e154, 1e160, 1e200, 1e300));

} // namespace

TEST(Lists, ShareOneListPerSmallCellInADenseCrowd)
{
    // 5,000 boids within 212 px of each other: a list per boid would hold the whole crowd
    // 5,000 times (100 MB); the boids of a cell half the skin wide share one.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> along(0, 150);
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < 5000; ++i)
    {
        xs.push_back(300 + along(random));
        ys.push_back(300 + along(random));
    }
    NeighbourLists lists;
    const double skin = 20;
    ASSERT_TRUE(lists.build(xs.data(), ys.data(), xs.size(), 200, skin, nullptr, nullptr, 1));
    // A list of the whole crowd for each shared cell, and room to spare.
    const double cellsAcross = std::ceil(150 / (tuning::lists::shareOfSkin * skin)) + 1;
    const double listBytes = 5000 * sizeof(std::uint32_t);
    EXPECT_LT(static_cast<double>(lists.memoryBytes()), 2 * cellsAcross * cellsAcross * listBytes);
    for (std::uint32_t i = 0; i < xs.size(); i += 97)
        EXPECT_EQ(lists.end(i) - lists.begin(i), 5000) << "boid " << i;
}

namespace
{

struct Cap
{
    // Threads building: the calling thread alone, or it and a pool's helpers.
    unsigned threads;
    // The most entries the lists may hold, as a machine with less memory would have it.
    std::size_t entries;
};

void PrintTo(const Cap& cap, std::ostream* out)
{
    *out << cap.threads << " threads, " << cap.entries << " entries";
}

// The lists under a cap that a test asked for, lifted again after it.
class ListsCapped : public testing::Test
{
protected:
    ~ListsCapped() override { faults::refuseListEntriesPast(SIZE_MAX); }
};

class ListsPastTheCap : public ListsCapped, public testing::WithParamInterface<Cap>
{
};

TEST_P(ListsPastTheCap, StopThereAndGiveTheirMemoryBack)
{
    // 8,000 boids within the reach of each other, and a skin so narrow that they share a
    // list about four to a cell: a list of the whole crowd per four boids, about 16 million
    // entries, 64 MB.
    const Cap cap = GetParam();
    constexpr std::size_t count = 8000;
    std::mt19937_64 random(count);
    std::uniform_real_distribution<double> along(0, 140);
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < count; ++i)
    {
        xs.push_back(300 + along(random));
        ys.push_back(300 + along(random));
    }
    WorkerPool pool(cap.threads - 1);
    WorkerPool* const building = cap.threads > 1 ? &pool : nullptr;
    NeighbourLists lists;
    faults::refuseListEntriesPast(cap.entries);
    EXPECT_FALSE(lists.build(xs.data(), ys.data(), count, 200, 1, nullptr, building, cap.threads));
    EXPECT_FALSE(lists.holds(count, 200));
    // Every thread stops at its next list once the count is past, or at its next report.
    EXPECT_LE(lists.entries(),
              cap.entries + cap.threads * (tuning::lists::entriesPerReport + count));
    // What every build keeps, and nothing of the candidates.
    const std::size_t beside = NeighbourLists::mostBytesBesideCandidates(count, cap.threads);
    EXPECT_LE(lists.memoryBytes(), beside);

    // Spread out, the same boids have lists again, every neighbour in them.
    faults::refuseListEntriesPast(SIZE_MAX);
    for (std::size_t i = 0; i < count; ++i)
    {
        xs[i] *= 30;
        ys[i] *= 30;
    }
    ASSERT_TRUE(lists.build(xs.data(), ys.data(), count, 200, 1, nullptr, building, cap.threads));
    for (std::uint32_t i = 0; i < count; i += 41)
    {
        const std::vector<std::uint32_t> listed(lists.begin(i), lists.end(i));
        for (std::uint32_t j = 0; j < count; ++j)
        {
            if (std::hypot(xs[i] - xs[j], ys[i] - ys[j]) <= 201)
            {
                ASSERT_TRUE(std::binary_search(listed.begin(), listed.end(), j))
                    << "boid " << i << " misses " << j;
            }
        }
    }
}

TEST_F(ListsCapped, KeepNoMoreThanTwiceTheCapFromBuildToBuild)
{
    // A sparse flock, and a crowd of a thousand among it that moves from part to part of
    // the builds: each part keeps the room that the crowd's lists took in it.
    constexpr std::size_t count = 5000;
    constexpr std::size_t crowd = 1000;
    constexpr unsigned threads = 4;
    std::mt19937_64 random(count);
    std::uniform_real_distribution<double> far(0, 40000);
    std::uniform_real_distribution<double> near(0, 140);
    WorkerPool pool(threads - 1);
    NeighbourLists lists;
    const std::size_t most = 1200000;
    faults::refuseListEntriesPast(most);
    const std::size_t beside = NeighbourLists::mostBytesBesideCandidates(count, threads);
    for (std::size_t first = 0; first + crowd <= count; first += crowd)
    {
        std::vector<double> xs;
        std::vector<double> ys;
        for (std::size_t i = 0; i < count; ++i)
        {
            const bool inCrowd = i >= first && i < first + crowd;
            xs.push_back(inCrowd ? 20000 + near(random) : far(random));
            ys.push_back(inCrowd ? 20000 + near(random) : far(random));
        }
        ASSERT_TRUE(lists.build(xs.data(), ys.data(), count, 200, 1, nullptr, &pool, threads))
            << "the crowd from boid " << first;
        EXPECT_LE(lists.memoryBytes(), beside + 2 * most * sizeof(std::uint32_t))
            << "the crowd from boid " << first << ", " << lists.entries() << " entries";
    }
}

// Past the cap in the middle of a part, on one thread and on several; and within the first
// list.
INSTANTIATE_TEST_SUITE_P(Caps, ListsPastTheCap,
                         testing::Values(Cap{1, 4000000}, Cap{4, 4000000}, Cap{4, 1000}));

} // namespace
