#include "sim/model/boid.hpp"
#include "sim/model/rules.hpp"
#include "sim/model/steering.hpp"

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

// The separation strength of one neighbour at `distance` along +x, where the push's
// components are the strength itself.
double separationStrength(double distance, double scale)
{
    Components push;
    if (!SeparationSum::pushOf(rules::separationDivisor, scale, distance, 0, distance, push))
        return 0;
    return push.x;
}

TEST(Separation, CloserPushesHarderWithinTheNearPart)
{
    // The strength is least where the near push and the distance's part balance.
    const double least = std::sqrt(rules::separationNearPush * rules::separationDivisor);
    double previous = separationStrength(0.25, 1);
    for (double d = 0.5; d <= rules::separationRadius; d += 0.25)
    {
        const double strength = separationStrength(d, 1);
        if (d <= least)
        {
            EXPECT_LT(strength, previous) << "at " << d << ", least at " << least;
        }
        else if (d - 0.25 >= least)
        {
            EXPECT_GT(strength, previous) << "at " << d << ", least at " << least;
        }
        previous = strength;
    }
    EXPECT_GT(separationStrength(least - 0.01, 1), separationStrength(least, 1));
    EXPECT_GT(separationStrength(least + 0.01, 1), separationStrength(least, 1));
}

TEST(Separation, PushesAwayFromTheNeighbourInEveryDirection)
{
    for (double direction : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0})
    {
        SCOPED_TRACE(direction);
        const double away = toRadians(direction);
        const std::vector<Boid> boids =
            flockOf(1, {{100 + std::cos(away) * 10, 100 + std::sin(away) * 10, 0}, {100, 100, 0}});
        const PolarVector push = boids[0].separation(boids);
        EXPECT_NEAR(push.angle, direction, 1e-9);
        // The worked case: 10 px apart at scale 1 pushes with 8.
        EXPECT_NEAR(push.magnitude, 8, 1e-12);
    }
}

struct RoundingCase
{
    double distance;
    double scale;
    double strength;
};

std::ostream& operator<<(std::ostream& os, const RoundingCase& c)
{
    return os << "distance " << c.distance << " at scale " << c.scale << ", strength "
              << std::hexfloat << c.strength << std::defaultfloat;
}

class SeparationRounding : public testing::TestWithParam<RoundingCase>
{
};

// The reference's bits, which the fast pass reproduces. Each case rounds differently under
// another order of the same operations: the push divided by the distance instead of the
// reciprocal times the push, the distance times the divisor's reciprocal, the base push
// added first, or the scale multiplied into each part.
TEST_P(SeparationRounding, KeepsTheOrderOfItsOperations)
{
    const RoundingCase& c = GetParam();
    const double strength = separationStrength(c.distance, c.scale);
    EXPECT_EQ(strength, c.strength) << std::hexfloat << strength;
}

INSTANTIATE_TEST_SUITE_P(Distances, SeparationRounding,
                         testing::Values(RoundingCase{10, 1, 8},
                                         RoundingCase{6, 1, 0x1.f777777777777p+2},
                                         RoundingCase{1.5, 1, 0x1.7eeeeeeeeeeeep+3},
                                         RoundingCase{19, 1, 0x1.2a712dcf7ea71p+3},
                                         RoundingCase{30, 1, 0x1.6aaaaaaaaaaaap+3},
                                         RoundingCase{29, 0.3, 0x1.abf61cf458fb7p+1}));

TEST(Steering, ScaleDoublesStrengthAndReach)
{
    const std::vector<Boid> close = flockOf(2, {{110, 50, 0}, {100, 50, 0}});
    EXPECT_EQ(close[0].separation(close).magnitude, 16);
    // Doubling is exact in binary, so the doubled push has the same bits times two.
    for (double d : {0.5, 3.0, 7.0, 10.0, 29.0, 29.9})
    {
        SCOPED_TRACE(d);
        const std::vector<Boid> once = flockOf(1, {{d * 0.6, d * 0.8, 0}, {0, 0, 0}});
        const std::vector<Boid> twice = flockOf(2, {{d * 0.6, d * 0.8, 0}, {0, 0, 0}});
        const PolarVector single = once[0].separation(once);
        const PolarVector doubled = twice[0].separation(twice);
        ASSERT_GT(single.magnitude, 0);
        EXPECT_EQ(doubled.angle, single.angle);
        EXPECT_EQ(doubled.magnitude, 2 * single.magnitude);
        EXPECT_EQ(twice[0].cohesion(twice).magnitude, 2 * once[0].cohesion(once).magnitude);
    }
    // 60 px apart: out of reach at scale 1, in reach at scale 2 with twice the strength.
    const std::vector<Boid> farOnce = flockOf(1, {{60, 0, 0}, {0, 0, 0}});
    expectZero(farOnce[0].separation(farOnce));
    const std::vector<Boid> far = flockOf(2, {{60, 0, 0}, {0, 0, 0}});
    expectVector(far[0].separation(far), 0, 2 * separationStrength(60, 1));
}

struct RadiusCase
{
    const char* rule;
    double radius;
    double scale;
};

std::ostream& operator<<(std::ostream& os, const RadiusCase& c)
{
    return os << c.rule << " at " << c.radius << " x scale " << c.scale;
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
    const double edge = c.radius * c.scale;
    const double beyond = std::nextafter(edge, std::numeric_limits<double>::infinity());
    // Differing headings so that alignment has something to act on.
    const std::vector<Boid> onEdge = flockOf(c.scale, {{0, 0, 20}, {edge, 0, 10}});
    EXPECT_GT(ruleFor(c.rule, onEdge).magnitude, 0) << "at " << edge;
    const std::vector<Boid> past = flockOf(c.scale, {{0, 0, 20}, {beyond, 0, 10}});
    expectZero(ruleFor(c.rule, past));
}

INSTANTIATE_TEST_SUITE_P(Rules, Radius,
                         testing::Values(RadiusCase{"separation", rules::separationRadius, 1},
                                         RadiusCase{"alignment", rules::alignmentRadius, 1},
                                         RadiusCase{"cohesion", rules::cohesionRadius, 1},
                                         RadiusCase{"separation", rules::separationRadius, 2},
                                         RadiusCase{"alignment", rules::alignmentRadius, 2},
                                         RadiusCase{"cohesion", rules::cohesionRadius, 2},
                                         RadiusCase{"separation", rules::separationRadius, 0.3},
                                         RadiusCase{"cohesion", rules::cohesionRadius, 2.5}));

TEST(Alignment, ActsAtRightAnglesOnRawDifference)
{
    for (double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        // The gain is per degree of difference.
        const std::vector<Boid> above = flockOf(scale, {{0, 0, 100}, {10, 0, 90}});
        expectVector(above[0].alignment(above), 190, rules::alignmentGain * 10 * scale);
        // 10 - 350 is -340, not folded to +20; the negative strength flips the term.
        const std::vector<Boid> wrapped = flockOf(scale, {{0, 0, 10}, {10, 0, 350}});
        expectVector(wrapped[0].alignment(wrapped), 280, rules::alignmentGain * 340 * scale);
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
    const std::vector<Boid> without = flockOf(1, {{40, 40, 20}, {70, 40, 20}});
    const std::vector<Boid> beside = flockOf(1, {{40, 40, 20}, {41, 40, 10}, {70, 40, 20}});
    const Boid& caller = boids[0];
    const PolarVector push = caller.separation(boids);
    EXPECT_EQ(push.angle, 180);
    EXPECT_EQ(push.magnitude, without[0].separation(without).magnitude);
    // Alignment reads headings only: as much as from the same boid a pixel away.
    const PolarVector turn = caller.alignment(boids);
    EXPECT_EQ(turn.angle, 110);
    EXPECT_EQ(turn.magnitude, beside[0].alignment(beside).magnitude);
    EXPECT_DOUBLE_EQ(turn.magnitude, rules::alignmentGain * 5);
    // Counted at offset 0, it halves the mean offset to the neighbours.
    const PolarVector pull = caller.cohesion(boids);
    EXPECT_EQ(pull.angle, 0);
    EXPECT_EQ(2 * pull.magnitude, without[0].cohesion(without).magnitude);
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

namespace
{
struct MeanCase
{
    const char* name;
    std::vector<std::array<double, 2>> offsets; // from the caller to each neighbour
    double meanX;
    double meanY;
};

std::ostream& operator<<(std::ostream& os, const MeanCase& c)
{
    return os << c.name;
}

class CohesionMean : public testing::TestWithParam<MeanCase>
{
};

// Two or more neighbours apart on both axes, so that a mean taken on one axis only, or
// over another count, moves the pull.
TEST_P(CohesionMean, PullsTowardsTheMeanOffsetOnBothAxes)
{
    const MeanCase& c = GetParam();
    for (double scale : {1.0, 2.0})
    {
        std::vector<Boid> boids = flockOf(scale, {{500, 500, 0}});
        for (const auto& [dx, dy] : c.offsets)
            boids.push_back(flockOf(scale, {{500 + dx * scale, 500 + dy * scale, 0}})[0]);
        const double meanX = c.meanX * scale;
        const double meanY = c.meanY * scale;
        const PolarVector pull = boids[0].cohesion(boids);
        const double length = std::hypot(meanX, meanY) / boids[0].cohesionDivisor * scale;
        EXPECT_NEAR(pull.angle, directionDegrees(meanX, meanY), 1e-9)
            << "scale " << scale << ", mean offset (" << meanX << ", " << meanY << ")";
        EXPECT_NEAR(pull.magnitude, length, 1e-9 * length)
            << "scale " << scale << ", mean offset (" << meanX << ", " << meanY << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, CohesionMean,
    testing::Values(MeanCase{"TwoOnTheAxes", {{30, 0}, {0, 40}}, 15, 20},
                    MeanCase{"ThreeAcross", {{-20, 30}, {10, -60}, {40, 90}}, 10, 20},
                    MeanCase{"FourAround", {{50, 10}, {-50, 30}, {10, -40}, {30, 80}}, 10, 20}),
    [](const testing::TestParamInfo<MeanCase>& test) { return std::string(test.param.name); });

struct PushCase
{
    const char* name;
    double dx; // from the caller to its one neighbour, 10 px away
    double dy;
    double angle; // of the push, away from the neighbour
};

std::ostream& operator<<(std::ostream& os, const PushCase& c)
{
    return os << c.name << " (" << c.dx << ", " << c.dy << ")";
}

class SeparationPush : public testing::TestWithParam<PushCase>
{
};

// Only a neighbour on the very same point gives no push: one in line on either axis, with
// one offset zero, pushes as hard as any other at its distance.
TEST_P(SeparationPush, AwayFromANeighbourInAnyDirection)
{
    const PushCase& c = GetParam();
    const std::vector<Boid> reference = flockOf(1, {{100, 100, 0}, {90, 100, 0}});
    const double strength = reference[0].separation(reference).magnitude;
    ASSERT_GT(strength, 0);

    const std::vector<Boid> boids = flockOf(1, {{100, 100, 0}, {100 + c.dx, 100 + c.dy, 0}});
    const PolarVector push = boids[0].separation(boids);
    EXPECT_NEAR(push.magnitude, strength, 1e-12 * strength) << "from the neighbour at " << c;
    EXPECT_NEAR(push.angle, c.angle, 1e-9) << "from the neighbour at " << c;
}

INSTANTIATE_TEST_SUITE_P(Directions, SeparationPush,
                         testing::Values(PushCase{"Right", 10, 0, 180}, PushCase{"Left", -10, 0, 0},
                                         PushCase{"Below", 0, 10, 270},
                                         PushCase{"Above", 0, -10, 90},
                                         PushCase{"Diagonal", 6, 8, 233.13010235415598}),
                         [](const testing::TestParamInfo<PushCase>& test)
                         { return std::string(test.param.name); });
} // namespace
