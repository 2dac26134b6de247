// The candidate lists as the pass uses them: reused from pass to pass while the boids stay
// within their cover, however the frame loop wraps them and at any frame time, and built
// no more often than the lists' policy promises for the motion it sees.

#include "tests/flock_maker.hpp"

#include "sim/model/flock.hpp"
#include "sim/model/wrap.hpp"
#include "sim/pass/update_pass.hpp"
#include "sim/sources/list_policy.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

namespace
{

// How the frame loop's wrap reaches the flock between passes.
enum class Wrap
{
    ThroughFlock,  // Flock::wrap: the pass knows where wrapped boids land
    BoidByBoid,    // wrapPosition on each boid: the pass only sees that they moved
    ResizedWindow, // Flock::wrap with the window shrinking and growing again
};

const char* const wrapNames[] = {"ThroughFlock", "BoidByBoid", "ResizedWindow"};

std::ostream& operator<<(std::ostream& os, Wrap wrap)
{
    return os << wrapNames[static_cast<int>(wrap)];
}

// The lists' policy once it has seen the flock's boids fly at their speed limit at frame
// time dt.
ListPolicy policyAtTheLimit(const Flock& flock, double dt)
{
    const Boid boid(flock.scale);
    ListPolicy policy;
    policy.moved(boid.maxSpeed * boid.scale * dt, dt);
    return policy;
}

// The largest of the boids' radii: how far the lists must reach.
double largestRadius(const Flock& flock)
{
    const Boid boid(flock.scale);
    return std::max({boid.separationRadius, boid.alignmentRadius, boid.cohesionRadius}) *
           boid.scale;
}

// What the lists promise for the flock's boids at their speed limit at frame time dt, as
// their policy sizes them: how many passes the skin it builds with lasts (its cover, in
// steps), and whether it gives the pass to the lists at all.
int passesListsLast(const Flock& flock, double dt)
{
    const double skin = policyAtTheLimit(flock, dt).skinFor(largestRadius(flock), dt);
    const double step = Boid(flock.scale).maxSpeed * flock.scale * dt;
    return static_cast<int>(tuning::lists::toleranceShare * skin / step);
}

bool passTakesLists(const Flock& flock, double dt)
{
    return policyAtTheLimit(flock, dt).listsTurn(largestRadius(flock), dt);
}

TEST(ListPolicy, ForgetsAStallOnceFramesAreShortAgain)
{
    // A flock at the speed limit at 200 frames per second meets one 3 s frame, in which
    // the boids it throws move two million pixels, and then frames as short as before.
    // The first short pass must be the lists' again, with a skin at most a few times the
    // one before the stall (the frame time kept up to mostRemembered times the latest, the
    // motion up to fastestRemembered times), and in time the very same skin.
    const Boid boid(0.25);
    const double radius = boid.cohesionRadius * boid.scale;
    const double dt = 0.005;
    const double step = boid.maxSpeed * boid.scale * dt;
    ListPolicy before;
    for (int pass = 0; pass < 100; ++pass)
        before.moved(step, dt);
    ListPolicy after = before;
    after.sawStep(2e6, 3);
    after.moved(2e6, 3);
    after.moved(step, dt);
    EXPECT_TRUE(after.listsTurn(radius, dt)) << "skin " << after.skinFor(radius, dt);
    const double kept = tuning::lists::mostRemembered * tuning::lists::fastestRemembered;
    EXPECT_LE(after.skinFor(radius, dt), kept * before.skinFor(radius, dt));
    for (int pass = 0; pass < 400; ++pass)
    {
        after.moved(step, dt);
        before.moved(step, dt);
    }
    EXPECT_DOUBLE_EQ(after.skinFor(radius, dt), before.skinFor(radius, dt));
}

TEST(ListPolicy, SizesListsForOnePassByTheirOwnFrame)
{
    // After a 3 s frame the frame time is remembered for many passes, but lists that last
    // one pass meet only the coming frame. At the same motion, the skin after the stall
    // may be as wide as the widest for two passes, and past that no wider than the one a
    // policy that never saw the stall gives. Sized for the remembered frame, the lists
    // would hold many more candidates in every pass after a stall.
    const Boid boid(0.25);
    const double radius = boid.cohesionRadius * boid.scale;
    const double speed = boid.maxSpeed * boid.scale;
    for (const double dt : {0.005, 0.04, 0.08, 0.1, 0.14, 0.2, 0.25, 0.3})
    {
        ListPolicy before;
        for (int pass = 0; pass < 100; ++pass)
            before.moved(speed * dt, dt);
        ListPolicy after = before;
        after.moved(speed * 3, 3);
        after.moved(speed * dt, dt);
        const double skin = before.skinFor(radius, dt);
        EXPECT_LE(after.skinFor(radius, dt), std::max(tuning::lists::widestSkin * radius, skin))
            << "frame time " << dt << ", skin without the stall " << skin;
    }
}

class ListedPass : public testing::TestWithParam<std::tuple<Wrap, unsigned>>
{
};

TEST_P(ListedPass, ReusesListsAndStaysExact)
{
    // A flock as a user forms one, flown for hundreds of frames: the candidate lists are
    // reused from pass to pass, boids drift past the skin, cross the edges and are wrapped.
    const Wrap way = std::get<0>(GetParam());
    // Near the speed limit from the start, so that many boids cross an edge.
    Flock flock = scatteredFlock(400, 11, 290);
    flock.setThreads(std::get<1>(GetParam()));
    Flock reference = flock;
    const int passes = 400;
    for (int pass = 0; pass < passes; ++pass)
    {
        ASSERT_EQ(flyBoth(flock, reference, static_cast<double>(0.005f)), "") << "at pass " << pass;
        const bool small = way == Wrap::ResizedWindow && pass % 100 >= 50;
        const double width = small ? 400 : 850;
        const double height = small ? 300 : 850;
        if (way == Wrap::BoidByBoid)
        {
            for (Boid& boid : flock.boids)
                wrapPosition(boid, width, height);
        }
        else
        {
            flock.wrap(width, height);
        }
        for (Boid& boid : reference.boids)
            wrapPosition(boid, width, height);
    }
    const std::uint64_t builds = flock.updatePass().listBuilds();
    EXPECT_GE(builds, 2u);
    if (way != Wrap::BoidByBoid)
    {
        // Half of what the skin lasts, for the boids that outrun the others and the wraps.
        const int lasting = passesListsLast(flock, static_cast<double>(0.005f));
        EXPECT_LT(builds, static_cast<std::uint64_t>(2 * passes / std::max(1, lasting)))
            << "lists that last " << lasting << " passes";
    }
    RecordProperty("builds", std::to_string(builds));
}

std::string listedName(const testing::TestParamInfo<std::tuple<Wrap, unsigned>>& test)
{
    return std::string(wrapNames[static_cast<int>(std::get<0>(test.param))]) + "On" +
           std::to_string(std::get<1>(test.param)) + "Threads";
}

INSTANTIATE_TEST_SUITE_P(Wraps, ListedPass,
                         testing::Combine(testing::Values(Wrap::ThroughFlock, Wrap::BoidByBoid,
                                                          Wrap::ResizedWindow),
                                          testing::Values(1u, 2u, 5u)),
                         listedName);

class FrameTime : public testing::TestWithParam<std::tuple<double, unsigned>>
{
};

TEST_P(FrameTime, ListsLastAtAnyFrameTime)
{
    // A formed flock near the speed limit, at one frame time: a boid moves up to 30 px a
    // pass at 100 ms. The lists must outlast a pass in steady flight, and the grid must not
    // become the way every pass goes.
    const double dt = std::get<0>(GetParam());
    Flock flock = scatteredFlock(500, 5, 295);
    flock.setThreads(std::get<1>(GetParam()));
    Flock reference = flock;
    const int passes = 120;
    for (int pass = 0; pass < passes; ++pass)
    {
        ASSERT_EQ(flyBothAndWrap(flock, reference, dt), "") << "pass " << pass;
    }
    // With the default tuning, up to 50 ms frames the lists last two passes or more; at
    // 100 ms a boid crosses a sixth of the radius per pass, and a skin wide enough for two
    // would cost more in every scan than the builds it saves: a build a pass, now and then
    // one more in the middle of a pass. Past what one-pass lists can hold, the grid.
    const UpdatePass& pass = flock.updatePass();
    const int lasting = passesListsLast(flock, dt);
    if (!passTakesLists(flock, dt))
    {
        // The first pass, with no motion seen yet, tries lists.
        EXPECT_GE(pass.gridPasses(), static_cast<std::uint64_t>(passes - 1));
        return;
    }
    const std::uint64_t mostBuilds = lasting >= 2 ? passes / 2 + 2 : passes + passes / 10;
    EXPECT_LE(pass.listBuilds(), mostBuilds)
        << "lists that last " << lasting << " passes; grid passes " << pass.gridPasses();
    EXPECT_LE(pass.gridPasses(), static_cast<std::uint64_t>(passes / 10))
        << "builds " << pass.listBuilds();
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameTime,
                         testing::Combine(testing::Values(0.001, static_cast<double>(0.005f), 0.02,
                                                          static_cast<double>(0.033f), 0.05, 0.1),
                                          testing::Values(1u, 3u)));

} // namespace
