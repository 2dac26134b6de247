// The bounded grid against a brute-force search: every boid within the reach plus its own
// allowance of the asking boid must be a candidate, in ascending order, and nobody much
// farther than the reach plus the allowance of the other boid's tier, from the asking boid
// or, where its cell shares one list, from the box of the boids that share it.

#include "sim/sources/bound_grid.hpp"

#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr double reach = 50;

struct Layout
{
    std::string name;
    std::size_t count;
    // Positions uniform over a square of this side, from this origin.
    double side;
    double origin;
    // Every boid's allowance, and every `fastEvery`-th boid's (0 for none) instead; or,
    // where `spread`, those boids' allowances spread evenly in ratio up to it.
    double allowance;
    std::size_t fastEvery;
    double fastAllowance;
    bool spread = false;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

struct Boids
{
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> allowances;
};

Boids place(const Layout& layout)
{
    std::mt19937_64 random(layout.count);
    std::uniform_real_distribution<double> along(0, layout.side);
    Boids boids;
    for (std::size_t i = 0; i < layout.count; ++i)
    {
        boids.xs.push_back(layout.origin + along(random));
        boids.ys.push_back(layout.origin + along(random));
        const bool fast = layout.fastEvery > 0 && i % layout.fastEvery == 0;
        const double share =
            layout.spread ? static_cast<double>(i) / static_cast<double>(layout.count) : 1;
        boids.allowances.push_back(
            fast ? layout.allowance * std::pow(layout.fastAllowance / layout.allowance, share)
                 : layout.allowance);
    }
    return boids;
}

double distance(const Boids& boids, std::size_t i, std::size_t j)
{
    return std::hypot(boids.xs[i] - boids.xs[j], boids.ys[i] - boids.ys[j]);
}

std::vector<std::uint32_t> candidatesOf(const BoundGrid& grid, std::uint32_t i,
                                        BoundGrid::Search& search)
{
    std::vector<std::uint32_t> out(grid.outRoom());
    const BoundGrid::Found found = grid.candidatesOf(i, search, out.data());
    return {found.first, found.end};
}

// The box of the boids that share boid i's list (the same list, not a copy), i alone where
// none do: how far the list looks from.
struct Box
{
    double minX, minY, maxX, maxY;

    double gap(double x, double y) const
    {
        return std::hypot(std::max({minX - x, x - maxX, 0.0}), std::max({minY - y, y - maxY, 0.0}));
    }
};

std::vector<Box> sharersBoxes(const BoundGrid& grid, const Boids& boids)
{
    const std::size_t count = boids.xs.size();
    std::vector<std::uint32_t> out(grid.outRoom());
    BoundGrid::Search search;
    std::vector<const std::uint32_t*> list(count);
    for (std::size_t i = 0; i < count; ++i)
        list[i] = grid.candidatesOf(static_cast<std::uint32_t>(i), search, out.data()).first;
    std::vector<Box> boxes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        boxes[i] = {boids.xs[i], boids.ys[i], boids.xs[i], boids.ys[i]};
        if (list[i] == out.data())
            continue;
        for (std::size_t j = 0; j < count; ++j)
        {
            if (list[j] != list[i])
                continue;
            boxes[i] = {std::min(boxes[i].minX, boids.xs[j]), std::min(boxes[i].minY, boids.ys[j]),
                        std::max(boxes[i].maxX, boids.xs[j]), std::max(boxes[i].maxY, boids.ys[j])};
        }
    }
    return boxes;
}

class Layouts : public testing::TestWithParam<std::tuple<Layout, bool>>
{
};

TEST_P(Layouts, FindsEveryBoidWithinItsAllowanceAndNobodyFar)
{
    const Layout& layout = std::get<0>(GetParam());
    const Boids boids = place(layout);
    BoundGrid grid;
    ASSERT_TRUE(
        grid.build(boids.xs.data(), boids.ys.data(), boids.allowances.data(), layout.count, reach));
    // Shared on threads, or searched for each boid alone (also where the lists would be too
    // large).
    WorkerPool pool(2);
    if (std::get<1>(GetParam()))
        grid.share(&pool, 3);
    const std::vector<Box> from = sharersBoxes(grid, boids);
    // The cells hold every allowance but the few largest, in tiers whose searches run
    // from the widest down to the median's, each at most a set ratio wider than the next
    // while the tiers allowed are enough.
    std::vector<double> order = boids.allowances;
    std::sort(order.begin(), order.end(), std::greater<>());
    const double widest = order[order.size() / tuning::bounded::boidsPerLoose];
    const double median = order[order.size() / 2];
    const double ratio =
        std::max(tuning::bounded::tierRadiusRatio,
                 std::pow((reach + widest) / (reach + median), 1.0 / tuning::bounded::mostTiers));
    const auto farthest = [&](std::size_t j)
    {
        const double own = boids.allowances[j];
        return own > widest ? reach + own
                            : std::min(reach + widest, ratio * (reach + std::max(own, median)));
    };
    BoundGrid::Search search;
    for (std::size_t i = 0; i < layout.count; ++i)
    {
        const auto index = static_cast<std::uint32_t>(i);
        const std::vector<std::uint32_t> found = candidatesOf(grid, index, search);
        ASSERT_TRUE(std::is_sorted(found.begin(), found.end())) << "boid " << i;
        ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "boid " << i;
        for (std::size_t j = 0; j < layout.count; ++j)
        {
            const double apart = distance(boids, i, j);
            const bool listed = std::binary_search(found.begin(), found.end(), j);
            if (j == i)
                continue;
            // A hair inside the allowance, where rounding cannot decide; nobody beyond the
            // allowance of the tier that holds the boid, or its own.
            if (apart < (reach + boids.allowances[j]) * (1 - 1e-12))
            {
                ASSERT_TRUE(listed) << "boid " << i << " misses " << j << " at " << apart;
            }
            const double gap = from[i].gap(boids.xs[j], boids.ys[j]);
            if (gap > farthest(j) * 1.02)
            {
                ASSERT_FALSE(listed)
                    << "boid " << i << " lists " << j << " at " << apart << " (" << gap
                    << " from its list's box), its allowance " << boids.allowances[j];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BoundGrid, Layouts,
    testing::Combine(testing::Values(Layout{"Sparse", 300, 850, 0, 10, 0, 0},
                                     Layout{"Dense", 2000, 200, 0, 5, 0, 0},
                                     Layout{"FarFromTheOrigin", 500, 850, -1e5, 20, 0, 0},
                                     Layout{"NoBounds", 400, 300, 0, 0, 0, 0},
                                     // One boid in two hundred thrown far: tested one by one.
                                     Layout{"FewFast", 1000, 850, 0, 8, 200, 300},
                                     // Half of them fast: they have cells of their own.
                                     Layout{"ManyFast", 600, 850, 0, 8, 2, 120},
                                     // One in four faster, by up to 16 times the rest,
                                     // as after a long frame: the others' cells stay
                                     // narrow.
                                     Layout{"SpreadFast", 1200, 500, 0, 5, 4, 80, true}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Layout, bool>>& test)
    { return std::get<0>(test.param).name + (std::get<1>(test.param) ? "Shared" : "Alone"); });

TEST(BoundGrid, MeetsASettledBoidWhereItLanded)
{
    // Boid 0 jumps across the field: the boids near where it lands find it, and those near
    // where it was still do, as a grid of the start cannot know it has gone.
    Boids boids = place(Layout{"", 400, 850, 0, 5, 0, 0});
    boids.xs[0] = 100;
    boids.ys[0] = 100;
    for (const bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "shared lists" : "each boid alone");
        BoundGrid grid;
        ASSERT_TRUE(
            grid.build(boids.xs.data(), boids.ys.data(), boids.allowances.data(), 400, reach));
        if (shared)
        {
            ASSERT_TRUE(grid.share(nullptr, 1));
        }
        const std::vector<Box> from = sharersBoxes(grid, boids);
        grid.settle(0, 700, 700);
        BoundGrid::Search search;
        int near = 0;
        for (std::uint32_t i = 1; i < 400; ++i)
        {
            const std::vector<std::uint32_t> found = candidatesOf(grid, i, search);
            const bool listed = !found.empty() && found.front() == 0;
            const double fromLanding = std::hypot(boids.xs[i] - 700, boids.ys[i] - 700);
            if (fromLanding < reach * (1 - 1e-12))
            {
                ++near;
                EXPECT_TRUE(listed) << "boid " << i << " at " << fromLanding << " from the landing";
            }
            if (fromLanding > reach * 1.02 && from[i].gap(100, 100) > (reach + 5) * 1.02)
            {
                EXPECT_FALSE(listed) << "boid " << i;
            }
        }
        EXPECT_GT(near, 0) << "nobody near the landing: the layout tests nothing";
    }
}

TEST(BoundGrid, LeavesOutBoidsWithNoPosition)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> xs = {10, nan, 12, inf, 11};
    const std::vector<double> ys = {10, 10, 12, 10, nan};
    // A NaN allowance is taken as no allowance at all, never as a boid nobody finds.
    const std::vector<double> allowances = {1, 1, nan, 1, 1};
    BoundGrid grid;
    ASSERT_TRUE(grid.build(xs.data(), ys.data(), allowances.data(), xs.size(), reach));
    BoundGrid::Search search;
    EXPECT_EQ(candidatesOf(grid, 0, search), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(candidatesOf(grid, 2, search), (std::vector<std::uint32_t>{0}));
    for (const std::uint32_t nowhere : {1u, 3u, 4u})
        EXPECT_TRUE(candidatesOf(grid, nowhere, search).empty()) << "boid " << nowhere;
}

TEST(BoundGrid, RefusesCoordinatesTooLargeForItsMargins)
{
    const std::vector<double> xs = {0, 1e12};
    const std::vector<double> ys = {0, 0};
    const std::vector<double> allowances = {1, 1};
    BoundGrid grid;
    EXPECT_FALSE(grid.build(xs.data(), ys.data(), allowances.data(), 2, reach));
}

} // namespace
