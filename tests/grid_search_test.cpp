// The grid kept current against a brute-force search, where some boids are thrown far from
// the flock: every boid within the limit of the asking boid must be found, in ascending
// order, and the flock's cells must stay as wide as the radius asks.

#include "sim/pass/candidate_scan.hpp"
#include "sim/sources/grid_search.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double radius = 12.625;

constexpr std::size_t boids = 2000;

struct Throw
{
    std::string name;
    // The boids before `stepped` have stepped in this pass, and every `every`-th of them (0:
    // none) was thrown this far from the window, in pairs a few pixels apart, so that the
    // thrown ones are each other's neighbours. Of the boids yet to step, a few were thrown
    // too.
    std::size_t stepped;
    std::size_t every;
    double distance;
};

void PrintTo(const Throw& shape, std::ostream* out)
{
    *out << shape.name;
}

class Thrown : public testing::TestWithParam<Throw>
{
protected:
    void SetUp() override
    {
        const Throw& shape = GetParam();
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> window(0, 850);
        std::uniform_real_distribution<double> side(-1, 1);
        for (std::size_t i = 0; i < boids; ++i)
        {
            double x = window(random);
            double y = window(random);
            // Fewer of those yet to step than the block leaves out at each side.
            const std::size_t every =
                i < shape.stepped ? shape.every : 4 * tuning::current::boidsPerOutsider;
            if (every > 0 && i % every < 2)
            {
                // The second of a pair lands beside the first.
                if (i % every == 1)
                {
                    x = xs.back() + 3;
                    y = ys.back() - 4;
                }
                else
                {
                    x = shape.distance * side(random);
                    y = shape.distance * side(random);
                }
            }
            xs.push_back(x);
            ys.push_back(y);
        }
    }

    std::vector<double> xs;
    std::vector<double> ys;
};

std::vector<std::uint32_t> nearOf(const std::vector<double>& xs, const std::vector<double>& ys,
                                  std::uint32_t i, double limit)
{
    std::vector<std::uint32_t> near;
    for (std::uint32_t j = 0; j < xs.size(); ++j)
    {
        const double dx = xs[i] - xs[j];
        const double dy = ys[i] - ys[j];
        if (j != i && dx * dx + dy * dy <= limit)
            near.push_back(j);
    }
    return near;
}

TEST_P(Thrown, FindEveryNeighbourInCellsAsWideAsTheRadius)
{
    GridSearch grid;
    grid.build(xs.data(), ys.data(), xs.size(), radius, GetParam().stepped);
    // As wide as asked, or as a block over the window needs to stay within about four
    // cells a boid: never as wide as the thrown boids' spread would make them.
    const double asked = GridSearch::cellWidthFor(radius);
    const double overWindow = 850 / std::floor(2 * std::sqrt(static_cast<double>(boids)));
    EXPECT_GE(asked * tuning::current::cellReach, radius);
    EXPECT_GE(grid.cellWidth(), asked) << GetParam().name;
    EXPECT_LE(grid.cellWidth(), std::max(asked, overWindow)) << GetParam().name;

    const double limit = squaredThreshold(radius);
    std::vector<std::uint32_t> out(xs.size());
    // Every boid asks; after each, one boid is thrown across the flock, as a pass moves them.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> window(0, 850);
    for (std::uint32_t i = 0; i < xs.size(); ++i)
    {
        const std::vector<std::uint32_t> found(
            out.begin(), out.begin() + static_cast<std::ptrdiff_t>(
                                           grid.find(i, xs[i], ys[i], limit, out.data())));
        ASSERT_EQ(found, nearOf(xs, ys, i, limit))
            << GetParam().name << ": boid " << i << " at (" << xs[i] << ", " << ys[i] << ")";
        const std::uint32_t moved = (i * 7919) % static_cast<std::uint32_t>(xs.size());
        xs[moved] = i % 3 == 0 ? GetParam().distance : window(random);
        ys[moved] = i % 3 == 0 ? -GetParam().distance : window(random);
        grid.move(moved, xs[moved], ys[moved]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Far, Thrown,
    testing::Values(Throw{"None", 0, 0, 0}, Throw{"ThousandsOfPixels", boids / 2, 10, 5e3},
                    Throw{"Millions", boids / 4, 3, 3e6},
                    Throw{"NearlyEveryStepped", boids - 50, 2, 2e5},
                    // Past the farthest cell: the outermost ring holds them together.
                    Throw{"BeyondTheFarthestCell", boids / 2, 10, 1e300}),
    [](const testing::TestParamInfo<Throw>& param) { return param.param.name; });

} // namespace
