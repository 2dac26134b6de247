// The landing grid against a brute-force search, where some boids stand or land far from the
// window: each boid must get every earlier boid where it landed and every later one where it
// stood within the reach, nobody far, and the window's cells must stay as wide as the reach.

#include "sim/sources/landing_grid.hpp"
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

constexpr double reach = 12.625;
constexpr std::size_t boids = 2000;
constexpr double window = 850;
// Two of every so many boids are thrown: fewer than the frame leaves out at each side.
constexpr std::size_t everyThrown = 4 * tuning::current::boidsPerOutsider;

struct Throw
{
    const char* name;
    // Two of every everyThrown boids stand this far above the window (0: none), in pairs a
    // few pixels apart across a column's edge or not, so that the thrown ones are each
    // other's neighbours; one of every everyThrown lands as far below it.
    double distance;
};

void PrintTo(const Throw& shape, std::ostream* out)
{
    *out << shape.name;
}

class ThrownAndLanded : public testing::TestWithParam<Throw>
{
protected:
    void SetUp() override
    {
        const double distance = GetParam().distance;
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> inWindow(0, window);
        for (std::size_t i = 0; i < boids; ++i)
        {
            const bool thrown = distance > 0 && i % everyThrown < 2;
            const bool second = thrown && i % everyThrown == 1;
            xs.push_back(second ? xs.back() + 9 : inWindow(random));
            ys.push_back(second ? ys.back() - 3 : thrown ? -distance : inWindow(random));
            const bool landsFar = distance > 0 && i % everyThrown == everyThrown / 2;
            landX.push_back(xs.back() + (landsFar ? 1 : 0.5));
            landY.push_back(landsFar ? window + distance : ys.back());
        }
    }

    // The boids within `within` of boid i, the earlier ones where they landed.
    std::vector<std::uint32_t> near(std::uint32_t i, double within) const
    {
        std::vector<std::uint32_t> found;
        for (std::uint32_t j = 0; j < boids; ++j)
        {
            const double dx = xs[i] - (j < i ? landX[j] : xs[j]);
            const double dy = ys[i] - (j < i ? landY[j] : ys[j]);
            if (j != i && std::sqrt(dx * dx + dy * dy) <= within)
                found.push_back(j);
        }
        return found;
    }

    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> landX;
    std::vector<double> landY;
};

TEST_P(ThrownAndLanded, FindsEveryNeighbourInCellsAsWideAsTheReach)
{
    LandingGrid grid;
    ASSERT_TRUE(grid.build(xs.data(), ys.data(), boids, 0, reach));
    // As wide as the reach, or as a frame over the window needs to stay within about four
    // cells a boid: never as wide as the thrown boids' spread would make them.
    const double overWindow = window / std::floor(2 * std::sqrt(static_cast<double>(boids)));
    EXPECT_GE(grid.cellWidth(), reach);
    EXPECT_LE(grid.cellWidth(), std::max(reach, overWindow)) << GetParam().name;

    LandingGrid::Search search;
    grid.prepare(search);
    std::vector<std::uint32_t> out(grid.outRoom());
    // Each boid asks, then lands, as a pass on one thread steps them.
    for (std::uint32_t i = 0; i < boids; ++i)
    {
        const auto end =
            out.begin() + static_cast<std::ptrdiff_t>(grid.candidatesOf(i, search, out.data()));
        const std::vector<std::uint32_t> found(out.begin(), end);
        ASSERT_TRUE(std::is_sorted(found.begin(), found.end())) << "boid " << i;
        const std::vector<std::uint32_t> within = near(i, reach);
        ASSERT_TRUE(std::includes(found.begin(), found.end(), within.begin(), within.end()))
            << GetParam().name << ": boid " << i << " at (" << xs[i] << ", " << ys[i]
            << ") misses a neighbour";
        const std::vector<std::uint32_t> nearly = near(i, reach * 1.001);
        ASSERT_TRUE(std::includes(nearly.begin(), nearly.end(), found.begin(), found.end()))
            << GetParam().name << ": boid " << i << " gets a boid far from it";
        grid.land(i, landX[i], landY[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(LandingGrid, ThrownAndLanded,
                         testing::Values(Throw{"None", 0}, Throw{"ThousandsOfPixels", 5e3},
                                         Throw{"HundredsOfThousands", 1e5}),
                         [](const testing::TestParamInfo<Throw>& param)
                         { return std::string(param.param.name); });

} // namespace
