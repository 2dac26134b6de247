#include "sim/model/boid.hpp"
#include "sim/model/look.hpp"
#include "sim/model/rules.hpp"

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
    const float radius = static_cast<float>(scale * look::radiusPerScale);

    EXPECT_EQ(boid.shape.getPointCount(), look::pointCount);
    EXPECT_EQ(boid.shape.getRadius(), radius);
    // Turned and placed about its centre.
    EXPECT_EQ(boid.shape.getOrigin(), sf::Vector2f(radius, radius));
    EXPECT_EQ(boid.shape.getScale(), sf::Vector2f(1, look::stretch));
    EXPECT_EQ(boid.shape.getFillColor(), look::fill);
    EXPECT_EQ(boid.shape.getOutlineColor(), look::outline);
    EXPECT_EQ(boid.shape.getOutlineThickness(), look::outlineThickness);
    EXPECT_EQ(boid.shape.getPosition(), sf::Vector2f(0, 0));
    EXPECT_EQ(boid.shape.getRotation(), 0.f);

    EXPECT_EQ(boid.x, 300);
    EXPECT_EQ(boid.y, 300);
    EXPECT_EQ(boid.velocity.angle, 0);
    EXPECT_EQ(boid.velocity.magnitude, 10);
    EXPECT_EQ(boid.scale, scale);
    EXPECT_EQ(boid.separationDivisor, rules::separationDivisor);
    EXPECT_EQ(boid.cohesionDivisor, rules::cohesionDivisor);
    EXPECT_EQ(boid.alignmentGain, rules::alignmentGain);
    EXPECT_EQ(boid.acceleration, rules::acceleration);
    EXPECT_EQ(boid.separationRadius, rules::separationRadius);
    EXPECT_EQ(boid.cohesionRadius, rules::cohesionRadius);
    EXPECT_EQ(boid.alignmentRadius, rules::alignmentRadius);
    EXPECT_EQ(boid.maxSpeed, rules::maxSpeed);
}

// The triangle's tip is its first point, on the circle straight above the centre; the
// stretch takes it further out than the other two.
TEST_P(Construction, PointsItsStretchedTipAlongTheHeading)
{
    const double scale = GetParam();
    std::vector<Boid> boids{Boid(scale)};
    boids[0].x = 400;
    boids[0].y = 400;
    boids[0].velocity = {0, 10};
    boids[0].update(0, boids);
    const sf::Shape& shape = boids[0].shape;
    const sf::Vector2f tip = shape.getTransform().transformPoint(shape.getPoint(0));
    const auto radius = static_cast<float>(scale * look::radiusPerScale);
    // Heading right (angle 0): the tip lies right of the centre by the stretched radius.
    EXPECT_NEAR(tip.x - 400.f, radius * look::stretch, 1e-3f * radius);
    EXPECT_NEAR(tip.y, 400.f, 1e-3f * radius);
    for (std::size_t i = 1; i < shape.getPointCount(); ++i)
    {
        const sf::Vector2f corner = shape.getTransform().transformPoint(shape.getPoint(i));
        EXPECT_LT(corner.x, tip.x) << "corner " << i;
    }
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

// The icon is drawn by hand, not made from the look: a new colour must be drawn there too.
TEST(Look, TheIconIsDrawnInTheBoidsColours)
{
    const auto rgb = [](const sf::Color& colour)
    {
        return (static_cast<unsigned>(colour.r) << 16) | (static_cast<unsigned>(colour.g) << 8) |
               static_cast<unsigned>(colour.b);
    };
    EXPECT_EQ(rgb(look::outline), static_cast<unsigned>(BOIDS_ICON_STROKE))
        << std::hex << "the icon's outline is #" << BOIDS_ICON_STROKE;
    EXPECT_EQ(rgb(look::fill), static_cast<unsigned>(BOIDS_ICON_FILL))
        << std::hex << "the icon's fill is #" << BOIDS_ICON_FILL;
}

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
