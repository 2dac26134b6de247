#include "sim/model/flock.hpp"
#include "sim/model/wrap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>

namespace
{
// The first boid with a non-finite position or velocity, or an empty string.
std::string firstNonFinite(const Flock& flock)
{
    for (std::size_t i = 0; i < flock.boids.size(); ++i)
    {
        const Boid& boid = flock.boids[i];
        if (std::isfinite(boid.x) && std::isfinite(boid.y) && std::isfinite(boid.velocity.angle) &&
            std::isfinite(boid.velocity.magnitude))
            continue;
        std::ostringstream out;
        out << "boid " << i << " at (" << boid.x << ", " << boid.y << ") velocity ("
            << boid.velocity.angle << ", " << boid.velocity.magnitude << ")";
        return out.str();
    }
    return {};
}

struct GridCase
{
    std::size_t index;
    double x;
    double y;
};

std::ostream& operator<<(std::ostream& os, const GridCase& c)
{
    return os << "boid " << c.index;
}

class Grid : public testing::TestWithParam<GridCase>
{
};

TEST_P(Grid, RunsDownColumnsWhateverTheScale)
{
    const GridCase& c = GetParam();
    for (double scale : {1.0, 3.0, 0.2})
    {
        const Flock flock(scale);
        ASSERT_EQ(flock.boids.size(), 100u);
        EXPECT_EQ(flock.boids[c.index].x, c.x) << "scale " << scale;
        EXPECT_EQ(flock.boids[c.index].y, c.y) << "scale " << scale;
        EXPECT_EQ(flock.boids[c.index].scale, scale);
        EXPECT_EQ(flock.boids[c.index].velocity.angle, 0);
        EXPECT_EQ(flock.boids[c.index].velocity.magnitude, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, Grid,
                         testing::Values(GridCase{0, 100, 100}, GridCase{1, 100, 115},
                                         GridCase{9, 100, 235}, GridCase{10, 115, 100},
                                         GridCase{57, 175, 205}, GridCase{99, 235, 235}));

TEST(Flock, AddBoidAtAppends)
{
    Flock flock(2);
    flock.addBoidAt(400, 50);
    ASSERT_EQ(flock.boids.size(), 101u);
    const Boid& added = flock.boids.back();
    EXPECT_EQ(added.x, 400);
    EXPECT_EQ(added.y, 50);
    EXPECT_EQ(added.velocity.angle, 0);
    EXPECT_EQ(added.velocity.magnitude, 10);
    EXPECT_EQ(added.scale, 2);
    EXPECT_EQ(added.shape.getRadius(), 10.f);
}

TEST(Flock, PassIsInPlaceInIndexOrder)
{
    Flock flock(1);
    flock.boids.resize(2, Boid(1));
    flock.boids[0].x = 100;
    flock.boids[0].y = 100;
    flock.boids[1].x = 110;
    flock.boids[1].y = 104;
    const std::vector<Boid> before = flock.boids;

    flock.update(0.25);

    std::vector<Boid> afterFirst = before;
    afterFirst[0].update(0.25, afterFirst);
    afterFirst[1].update(0.25, afterFirst);
    std::vector<Boid> doubleBuffered = before;
    doubleBuffered[1].update(0.25, doubleBuffered);

    EXPECT_EQ(flock.boids[1].velocity.angle, afterFirst[1].velocity.angle);
    EXPECT_EQ(flock.boids[1].x, afterFirst[1].x);
    EXPECT_NE(flock.boids[1].velocity.angle, doubleBuffered[1].velocity.angle);
}

TEST(Flock, TimedPassMeasuresTheClock)
{
    // A frame far longer than the pass, which under an emulator on a loaded machine can
    // take tens of milliseconds: the clock must have restarted when the pass began.
    Flock flock(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    flock.update();
    EXPECT_GE(flock.frameTime.asMilliseconds(), 200);
    EXPECT_LT(flock.clock.getElapsedTime(), flock.frameTime);
    EXPECT_NE(flock.boids[0].x, 100);
}

TEST(Flock, CoincidentBoidsStayFinite)
{
    Flock flock(1);
    for (int pass = 0; pass < 50; ++pass)
        flock.update(0.005);
    // A click on a boid's exact position, and another on top of that.
    flock.addBoidAt(flock.boids[42].x, flock.boids[42].y);
    flock.addBoidAt(flock.boids[42].x, flock.boids[42].y);
    for (int pass = 0; pass < 500; ++pass)
    {
        flock.update(0.005);
        for (Boid& boid : flock.boids)
            wrapPosition(boid, 850, 850);
    }
    EXPECT_EQ(firstNonFinite(flock), "");
}

// Flies the flock for `passes` frames of 5 ms, wrapped to width x height after each, and
// reports the first boid that has turned non-finite on the way.
std::string flyWrapped(Flock& flock, int passes, double width, double height)
{
    for (int pass = 0; pass < passes; ++pass)
    {
        flock.update(0.005);
        for (Boid& boid : flock.boids)
            wrapPosition(boid, width, height);
        const std::string lost = firstNonFinite(flock);
        if (!lost.empty())
            return "pass " + std::to_string(pass) + ": " + lost;
    }
    return {};
}

class LargeScale : public testing::TestWithParam<double>
{
};

TEST_P(LargeScale, NoBoidIsLost)
{
    // Above scale 2 the speed rule's overshoot used to feed on itself until velocities
    // overflowed; 2.5 is the control that never did.
    Flock flock(GetParam());
    EXPECT_EQ(flyWrapped(flock, 4000, 850, 850), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, LargeScale, testing::Values(2.5, 3.0, 5.0, 10.0, 50.0));

TEST(Flock, SurvivesTheWindowSquashedToOnePixel)
{
    // Every boid is wrapped onto the corner, so every boid is every other's neighbour and
    // most share a point; then the window is restored.
    Flock flock(1);
    for (int pass = 0; pass < 20; ++pass)
        flock.update(0.005);
    EXPECT_EQ(flyWrapped(flock, 200, 1, 1), "");
    EXPECT_EQ(flyWrapped(flock, 400, 850, 850), "");
}

TEST(Flock, GridBreaksUpIntoMovingFlock)
{
    Flock flock(1);
    for (int pass = 0; pass < 400; ++pass)
    {
        flock.update(0.005);
        for (Boid& boid : flock.boids)
            wrapPosition(boid, 850, 850);
    }
    // No longer the grid: the headings differ and the flock has left the corner.
    double lowest = 360, highest = 0, sumX = 0, sumY = 0;
    for (const Boid& boid : flock.boids)
    {
        lowest = std::min(lowest, boid.velocity.angle);
        highest = std::max(highest, boid.velocity.angle);
        sumX += boid.x;
        sumY += boid.y;
    }
    EXPECT_GT(highest - lowest, 10);
    const double centreX = sumX / 100, centreY = sumY / 100;
    EXPECT_GT(std::hypot(centreX - 167.5, centreY - 167.5), 100)
        << "centre (" << centreX << ", " << centreY << ")";
}
} // namespace
