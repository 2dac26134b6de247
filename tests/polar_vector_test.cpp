/*
 * Checks the angle of an (x, y) pair and the sum of two polar vectors, both in degrees, against
 * tables of expected values. Each table row is a struct that a parameterised test reads through
 * GetParam(), and the stream operators print the row when it fails. Angles from directionDegrees
 * are compared exactly, while sums allow for rounding.
 */
#include "sim/model/polar_vector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace
{
const double nan = std::numeric_limits<double>::quiet_NaN();

struct DirectionCase
{
    double x;
    double y;
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DirectionCase.
std::ostream& operator<<(std::ostream& os, const DirectionCase& c)
{
    return os << "directionDegrees(" << c.x << ", " << c.y << ")";
}

// Multiplies before it divides: another order can round the last bit differently, and the rows
// built from this are compared with EXPECT_EQ.
double degreesOfAtan(double ratio)
{
    return (std::atan(ratio) * 180) / 3.141592653589793;
}

class DirectionRule : public testing::TestWithParam<DirectionCase>
{
};

TEST_P(DirectionRule, MatchesTable)
{
    const DirectionCase& c = GetParam();
    // Exact, yet -0.0 equals 0 here, so the sign of a zero result goes unchecked.
    EXPECT_EQ(directionDegrees(c.x, c.y), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DirectionRule,
    testing::Values(DirectionCase{1, 0, 0}, DirectionCase{0, 1, 90}, DirectionCase{-1, 0, 180},
                    DirectionCase{0, -5, 270}, DirectionCase{-0.0, 5, 90},
                    DirectionCase{3, -0.0, 0}, DirectionCase{0, 0, 0}, DirectionCase{nan, 1, 0},
                    DirectionCase{1, nan, 0}, DirectionCase{-1, -1, 225}, DirectionCase{1, -1, 315},
                    DirectionCase{-1, 1, 135},
                    // Rounding, not folding, makes 360 here.
                    DirectionCase{1, -1e-17, 360},
                    // Each quadrant divides as its row says; row 7 divides x by y.
                    DirectionCase{3, 2, degreesOfAtan(2.0 / 3)},
                    DirectionCase{-3, 2, degreesOfAtan(2.0 / -3) + 180},
                    DirectionCase{-3, -2, 270 - degreesOfAtan(-3.0 / -2)},
                    DirectionCase{3, -2, degreesOfAtan(-2.0 / 3) + 360}));

struct AddCase
{
    PolarVector start;
    double angle;
    double magnitude;
    PolarVector expected;
    // 0 asks for an exact magnitude; anything else is the absolute error allowed.
    double magnitudeTolerance;
};

std::ostream& operator<<(std::ostream& os, const AddCase& c)
{
    return os << "(" << c.start.angle << ", " << c.start.magnitude << ").add(" << c.angle << ", "
              << c.magnitude << ")";
}

class Addition : public testing::TestWithParam<AddCase>
{
};

TEST_P(Addition, GivesExpectedSum)
{
    const AddCase& c = GetParam();
    const PolarVector sum = c.start.add(c.angle, c.magnitude);
    EXPECT_DOUBLE_EQ(sum.angle, c.expected.angle);
    if (c.magnitudeTolerance == 0)
        EXPECT_EQ(sum.magnitude, c.expected.magnitude);
    else
        EXPECT_NEAR(sum.magnitude, c.expected.magnitude, c.magnitudeTolerance);
}

// In the second row the components are (10, 10), hence 45 degrees and the square root of 200.
// Expected angles of 360 are not folded to 0: sin(360 degrees) comes out slightly below 0 in
// doubles.
INSTANTIATE_TEST_SUITE_P(
    Examples, Addition,
    testing::Values(AddCase{{0, 0}, 0, 0, {0, 0}, 0},
                    AddCase{{0, 10}, 90, 10, {45, 14.142135623730951}, 1e-14},
                    // A negative magnitude points the other way; the result stays positive.
                    AddCase{{0, 10}, 0, -15, {180, 5}, 0}, AddCase{{0, 10}, 0, 1, {0, 11}, 0},
                    AddCase{{0, 0}, 180, -0.1, {360, 0.1}, 1e-16},
                    AddCase{{0, 0}, 360, 5, {360, 5}, 0}));

TEST(Addition, KeepsRoundingResidue)
{
    // cos(90 degrees) is not exactly 0; nothing snaps it away.
    const PolarVector sum = PolarVector{90, 10}.add(270, 10);
    // The y parts cancel, and the x part left over is about -1e-15, which points to 180.
    EXPECT_DOUBLE_EQ(sum.angle, 180);
    EXPECT_GT(sum.magnitude, 0);
    EXPECT_LT(sum.magnitude, 1e-14);
}

TEST(Addition, LeavesOperandUnchanged)
{
    const PolarVector v{30, 4};
    const PolarVector sum = v.add(PolarVector{120, 3});
    EXPECT_EQ(v.angle, 30);
    EXPECT_EQ(v.magnitude, 4);
    // Exact equality holds both overloads of add to the same arithmetic.
    EXPECT_EQ(sum.angle, v.add(120, 3).angle);
    EXPECT_EQ(sum.magnitude, v.add(120, 3).magnitude);
}
} // namespace
