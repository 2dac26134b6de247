#include "sim/model/boid.hpp"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// boids[0] is the caller in every case.
std::vector<Boid> flockOf(double scale, std::initializer_list<std::array<double, 3>> placed)
{
    std::vector<Boid> boids;
    for (const auto& [x, y, heading] : placed)
    {
        Boid& boid = boids.emplace_back(scale);
        boid.x = x;
        boid.y = y;
        boid.velocity.angle = heading;
    }
    return boids;
}

void expectVector(const PolarVector& actual, double angle, double magnitude)
{
    EXPECT_DOUBLE_EQ(actual.angle, angle) << "magnitude " << actual.magnitude;
    EXPECT_DOUBLE_EQ(actual.magnitude, magnitude) << "angle " << actual.angle;
}

void expectZero(const PolarVector& actual)
{
    EXPECT_EQ(actual.angle, 0);
    EXPECT_EQ(actual.magnitude, 0);
}

TEST(Steering, LoneBoidGetsNothing)
{
    std::vector<Boid> boids = flockOf(1, {{10, 10, 30}});
    expectZero(boids[0].separation(boids));
    expectZero(boids[0].alignment(boids));
    expectZero(boids[0].cohesion(boids));
    boids[0].update(0, boids);
    EXPECT_DOUBLE_EQ(boids[0].velocity.angle, 30);
    EXPECT_DOUBLE_EQ(boids[0].velocity.magnitude, 11);
}

TEST(Steering, PairOnHorizontalLine)
{
    const std::vector<Boid> boids = flockOf(1, {{110, 50, 0}, {100, 50, 0}});
    EXPECT_EQ(boids[0].separation(boids).angle, 0);
    EXPECT_EQ(boids[0].separation(boids).magnitude, 8);
    expectVector(boids[0].cohesion(boids), 180, 10.0 / 15);
    expectZero(boids[0].alignment(boids));
}

TEST(Steering, ScaleDoublesStrengthAndReach)
{
    const std::vector<Boid> close = flockOf(2, {{110, 50, 0}, {100, 50, 0}});
    EXPECT_EQ(close[0].separation(close).magnitude, 16);
    const std::vector<Boid> far = flockOf(2, {{60, 0, 0}, {0, 0, 0}});
    expectVector(far[0].separation(far), 0, (60.0 / 5 + (1 / 60.0) * 10 + 5) * 2);
}

struct RadiusCase
{
    const char* rule;
    double radius;
};

std::ostream& operator<<(std::ostream& os, const RadiusCase& c)
{
    return os << c.rule << " at " << c.radius;
}

PolarVector ruleFor(const char* rule, const std::vector<Boid>& boids)
{
    const std::string name = rule;
    if (name == "separation")
        return boids[0].separation(boids);
    if (name == "alignment")
        return boids[0].alignment(boids);
    return boids[0].cohesion(boids);
}

class Radius : public testing::TestWithParam<RadiusCase>
{
};

TEST_P(Radius, IsInclusive)
{
    const RadiusCase& c = GetParam();
    // Differing headings so that alignment has something to act on.
    const std::vector<Boid> onEdge = flockOf(1, {{0, 0, 20}, {c.radius, 0, 10}});
    EXPECT_GT(ruleFor(c.rule, onEdge).magnitude, 0);
    const std::vector<Boid> beyond = flockOf(1, {{0, 0, 20}, {c.radius + 0.000001, 0, 10}});
    expectZero(ruleFor(c.rule, beyond));
}

INSTANTIATE_TEST_SUITE_P(Rules, Radius,
                         testing::Values(RadiusCase{"separation", 30}, RadiusCase{"alignment", 150},
                                         RadiusCase{"cohesion", 200}));

TEST(Alignment, ActsAtRightAnglesOnRawDifference)
{
    for (double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        const std::vector<Boid> above = flockOf(scale, {{0, 0, 100}, {10, 0, 90}});
        expectVector(above[0].alignment(above), 190, 0.1 * scale);
        // 10 - 350 is -340, not folded to +20; the negative strength flips the term.
        const std::vector<Boid> wrapped = flockOf(scale, {{0, 0, 10}, {10, 0, 350}});
        expectVector(wrapped[0].alignment(wrapped), 280, 3.4 * scale);
    }
}

TEST(Alignment, TurnsFurtherFromNeighbours)
{
    std::vector<Boid> boids = flockOf(1, {{0, 0, 100}, {100, 0, 90}});
    boids[0].velocity.magnitude = 10;
    const PolarVector turned = boids[0].velocity.add(boids[0].alignment(boids));
    EXPECT_NEAR(turned.angle, 100.573, 0.001);
    EXPECT_NEAR(turned.magnitude, 10.0005, 0.0001);
}

TEST(Steering, CoincidentNeighbourCountsButDoesNotPush)
{
    // Identity, not distance, decides "itself": a second boid on the same point is a
    // neighbour for alignment and cohesion, but gives separation no direction.
    const std::vector<Boid> boids = flockOf(1, {{40, 40, 20}, {40, 40, 10}, {70, 40, 20}});
    const Boid& caller = boids[0];
    expectVector(caller.separation(boids), 180, (30.0 / 5 + (1 / 30.0) * 10 + 5));
    expectVector(caller.alignment(boids), 110, 0.01 * 5);
    expectVector(caller.cohesion(boids), 0, 15.0 / 15);
}

TEST(Steering, NaNNeighbourNeverCounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Boid> boids = flockOf(1, {{40, 40, 20}, {nan, 40, 10}, {40, nan, 10}});
    expectZero(boids[0].separation(boids));
    expectZero(boids[0].alignment(boids));
    expectZero(boids[0].cohesion(boids));
}

TEST(Steering, AlignmentReadsHeadingAfterSeparation)
{
    // The separation push from the right turns the caller before alignment looks at it;
    // reading the heading before separation would give a different velocity. The rules
    // are called on the element itself, since a copy would count the original as a
    // neighbour.
    std::vector<Boid> boids = flockOf(1, {{100, 100, 90}, {110, 100, 0}});
    Boid& caller = boids[0];
    const PolarVector start = caller.velocity;
    const PolarVector alignmentFirst = caller.alignment(boids);
    caller.velocity = caller.velocity.add(caller.separation(boids));
    const PolarVector alignmentAfter = caller.alignment(boids);
    ASSERT_NE(alignmentFirst.angle, alignmentAfter.angle);
    const PolarVector expected = caller.velocity.add(alignmentAfter).add(caller.cohesion(boids));

    caller.velocity = start;
    caller.update(0, boids);
    // The speed rule then acts along the heading alone.
    EXPECT_DOUBLE_EQ(caller.velocity.angle, expected.angle);
}
} // namespace
