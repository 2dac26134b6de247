#include "sim/model/wrap.hpp"

#include <gtest/gtest.h>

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
} // namespace
