#include "sim/model/boid.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class Construction : public testing::TestWithParam<double>
{
};

TEST_P(Construction, BuildsTheArrowhead)
{
    const double scale = GetParam();
    const Boid boid(scale);
    const float radius = static_cast<float>(scale * 5);

    EXPECT_EQ(boid.shape.getPointCount(), 3u);
    EXPECT_EQ(boid.shape.getRadius(), radius);
    EXPECT_EQ(boid.shape.getOrigin(), sf::Vector2f(radius, radius));
    EXPECT_EQ(boid.shape.getScale(), sf::Vector2f(1, 1.25f));
    EXPECT_EQ(boid.shape.getFillColor(), sf::Color(0, 0, 0, 255));
    EXPECT_EQ(boid.shape.getOutlineColor(), sf::Color(0, 255, 65, 255));
    EXPECT_EQ(boid.shape.getOutlineThickness(), 1.f);
    EXPECT_EQ(boid.shape.getPosition(), sf::Vector2f(0, 0));
    EXPECT_EQ(boid.shape.getRotation(), 0.f);

    EXPECT_EQ(boid.x, 300);
    EXPECT_EQ(boid.y, 300);
    EXPECT_EQ(boid.velocity.angle, 0);
    EXPECT_EQ(boid.velocity.magnitude, 10);
    EXPECT_EQ(boid.scale, scale);
    EXPECT_EQ(boid.separationDivisor, 5);
    EXPECT_EQ(boid.cohesionDivisor, 15);
    EXPECT_EQ(boid.alignmentGain, 0.01);
    EXPECT_EQ(boid.acceleration, 1);
    EXPECT_EQ(boid.separationRadius, 30);
    EXPECT_EQ(boid.cohesionRadius, 200);
    EXPECT_EQ(boid.alignmentRadius, 150);
    EXPECT_EQ(boid.maxSpeed, 300);
}

INSTANTIATE_TEST_SUITE_P(Scales, Construction, testing::Values(1.0, 2.0, 0.3));

// A flock of one: the steering terms are all zero, so only the speed rule and the move act.
struct Lone
{
    std::vector<Boid> boids;

    Lone(double scale, double heading, double speed)
    {
        boids.emplace_back(scale);
        boids[0].x = 50;
        boids[0].y = 60;
        boids[0].velocity = {heading, speed};
    }

    Boid& step(double dt)
    {
        boids[0].update(dt, boids);
        return boids[0];
    }
};

TEST(MotionStep, MovesAlongHeading)
{
    Lone lone(1, 0, 10);
    const Boid& boid = lone.step(0.5);
    EXPECT_EQ(boid.velocity.angle, 0);
    EXPECT_EQ(boid.velocity.magnitude, 11);
    EXPECT_EQ(boid.x, 55.5);
    EXPECT_EQ(boid.y, 60);
    EXPECT_EQ(boid.shape.getPosition(), sf::Vector2f(55.5f, 60.f));
    EXPECT_EQ(boid.shape.getRotation(), 90.f);
}

TEST(MotionStep, HeadingUpMovesUpAndFoldsRotation)
{
    Lone lone(1, 270, 10);
    const Boid& boid = lone.step(1);
    EXPECT_LT(boid.y, 60 - 10);
    EXPECT_NEAR(boid.x, 50, 1e-12);
    EXPECT_EQ(boid.shape.getRotation(), 0.f);
}

TEST(MotionStep, ZeroTimeStillSteersAndPlacesShape)
{
    Lone lone(1, 0, 10);
    lone.step(0);
    const Boid& boid = lone.step(0);
    EXPECT_EQ(boid.x, 50);
    EXPECT_EQ(boid.y, 60);
    EXPECT_EQ(boid.velocity.magnitude, 12);
    EXPECT_EQ(boid.shape.getPosition(), sf::Vector2f(50, 60));
}

struct SpeedCase
{
    double scale;
    double speed;
    double angleAfter;
    double speedAfter;
};

std::ostream& operator<<(std::ostream& os, const SpeedCase& c)
{
    return os << "scale " << c.scale << ", speed " << c.speed;
}

class SpeedRule : public testing::TestWithParam<SpeedCase>
{
};

TEST_P(SpeedRule, ChangesOnlySpeed)
{
    const SpeedCase& c = GetParam();
    Lone lone(c.scale, 0, c.speed);
    const Boid& boid = lone.step(0);
    EXPECT_EQ(boid.velocity.angle, c.angleAfter);
    EXPECT_DOUBLE_EQ(boid.velocity.magnitude, c.speedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedRule,
    testing::Values(SpeedCase{1, 10, 0, 11}, SpeedCase{2, 10, 0, 12}, SpeedCase{1, 305, 0, 300},
                    // The bound is strict: at the limit the boid still gains.
                    SpeedCase{1, 300, 0, 301}, SpeedCase{1, 301, 0, 300}, SpeedCase{2, 610, 0, 590},
                    SpeedCase{2, 598, 0, 600},
                    // Above scale 1 the change overshoots and can reverse the boid.
                    SpeedCase{3, 2000, 180, 1300}, SpeedCase{0.5, 151, 0, 150.5},
                    // Reversed, this one would leave faster (3300) than it came: it is
                    // brought back to the limit instead.
                    SpeedCase{3, 3000, 0, 900}));

TEST(SpeedRule, SwingsAroundLimitAtScaleTwo)
{
    Lone lone(2, 0, 600);
    std::vector<double> speeds;
    for (int i = 0; i < 4; ++i)
        speeds.push_back(lone.step(0).velocity.magnitude);
    EXPECT_EQ(speeds, (std::vector<double>{602, 598, 600, 602}));
}
} // namespace
