#include "sim/model/wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace
{
struct WrapCase
{
    double width;
    double height;
    double x;
    double y;
    double expectedX;
    double expectedY;
};

std::ostream& operator<<(std::ostream& os, const WrapCase& c)
{
    return os << "(" << c.x << ", " << c.y << ") in " << c.width << " x " << c.height;
}

class Wrap : public testing::TestWithParam<WrapCase>
{
};

TEST_P(Wrap, MovesOnlyPastStrictEdges)
{
    const WrapCase& c = GetParam();
    Boid boid(1);
    boid.x = c.x;
    boid.y = c.y;
    boid.shape.setPosition(7, 8);
    wrapPosition(boid, c.width, c.height);
    EXPECT_EQ(boid.x, c.expectedX);
    EXPECT_EQ(boid.y, c.expectedY);
    EXPECT_EQ(boid.shape.getPosition(), sf::Vector2f(7, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Wrap,
    testing::Values(WrapCase{850, 850, -0.1, 10, 850, 10}, WrapCase{850, 850, 850, 850, 850, 850},
                    WrapCase{850, 850, 850.1, 10, 0, 10}, WrapCase{850, 850, 0, 0, 0, 0},
                    WrapCase{850, 850, 10, -0.1, 10, 850}, WrapCase{850, 850, 10, 850.1, 10, 0},
                    WrapCase{850, 850, -5, 900, 850, 0},
                    // After a resize to 400 x 300.
                    WrapCase{400, 300, 401, 301, 0, 0}, WrapCase{400, 300, 399, 299, 399, 299},
                    WrapCase{400, 300, 1e9, -1e9, 0, 300}));

// A place along one side of the area: share * side + offset, so that one case reads the
// same in every area.
struct Place
{
    double share;
    double offset;
    double along(double side) const { return share * side + offset; }
};

struct Crossing
{
    const char* name;
    Place x;
    Place y;
    Place expectedX;
    Place expectedY;
};

struct Area
{
    const char* name;
    double width;
    double height;
};

std::ostream& operator<<(std::ostream& os, const Area& area)
{
    return os << area.width << " x " << area.height;
}

std::ostream& operator<<(std::ostream& os, const Crossing& c)
{
    return os << c.name;
}

class WrapInArea : public testing::TestWithParam<std::tuple<Area, Crossing>>
{
};

// Every edge in areas of each shape: in a square one the width and the height cannot be
// told apart, so a wrap that takes one for the other goes unseen there.
TEST_P(WrapInArea, SendsEachAxisToItsOwnOppositeEdge)
{
    const Area& area = std::get<0>(GetParam());
    const Crossing& c = std::get<1>(GetParam());
    Boid boid(1);
    boid.x = c.x.along(area.width);
    boid.y = c.y.along(area.height);
    const double fromX = boid.x;
    const double fromY = boid.y;
    wrapPosition(boid, area.width, area.height);
    EXPECT_EQ(boid.x, c.expectedX.along(area.width))
        << "from (" << fromX << ", " << fromY << ") in " << area.width << " x " << area.height;
    EXPECT_EQ(boid.y, c.expectedY.along(area.height))
        << "from (" << fromX << ", " << fromY << ") in " << area.width << " x " << area.height;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, WrapInArea,
    testing::Combine(testing::Values(Area{"Square", 850, 850}, Area{"Wide", 1200, 500},
                                     Area{"Tall", 400, 900}),
                     testing::Values(
                         // Past one edge, halfway along it.
                         Crossing{"PastLeft", {0, -0.5}, {0.5, 0}, {1, 0}, {0.5, 0}},
                         Crossing{"PastRight", {1, 0.5}, {0.5, 0}, {0, 0}, {0.5, 0}},
                         Crossing{"PastTop", {0.5, 0}, {0, -0.5}, {0.5, 0}, {1, 0}},
                         Crossing{"PastBottom", {0.5, 0}, {1, 0.5}, {0.5, 0}, {0, 0}},
                         // Exactly on an edge: the bounds are strict.
                         Crossing{"OnLeft", {0, 0}, {0.5, 0}, {0, 0}, {0.5, 0}},
                         Crossing{"OnRight", {1, 0}, {0.5, 0}, {1, 0}, {0.5, 0}},
                         Crossing{"OnTop", {0.5, 0}, {0, 0}, {0.5, 0}, {0, 0}},
                         Crossing{"OnBottom", {0.5, 0}, {1, 0}, {0.5, 0}, {1, 0}},
                         // Inside, a unit from the far corner: beyond the shorter side's
                         // length on the longer axis.
                         Crossing{"NearTheFarCorner", {1, -1}, {1, -1}, {1, -1}, {1, -1}},
                         // Past two edges at once: each axis on its own.
                         Crossing{"PastTopLeft", {0, -1}, {0, -1}, {1, 0}, {1, 0}},
                         Crossing{"PastBottomRight", {1, 1}, {1, 1}, {0, 0}, {0, 0}},
                         Crossing{"PastBottomLeft", {0, -1}, {1, 1}, {1, 0}, {0, 0}},
                         Crossing{"PastTopRight", {1, 1}, {0, -1}, {0, 0}, {1, 0}},
                         Crossing{"FarPastRightAndTop", {0, 1e9}, {0, -1e9}, {0, 0}, {1, 0}})),
    [](const testing::TestParamInfo<std::tuple<Area, Crossing>>& test)
    { return std::string(std::get<0>(test.param).name) + std::get<1>(test.param).name; });
} // namespace
