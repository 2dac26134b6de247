// The bounded grid as a source of the pass: which passes it takes and which it leaves to the
// stages after it.

#include "sim/pass/candidate_source.hpp"
#include "sim/sources/bound_source.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

// A small crowd whose last steps were short, on eight threads: a pass the bounded grid
// takes by its cost.
class GivingUp : public testing::Test
{
protected:
    GivingUp()
    {
        std::vector<Boid> boids;
        for (int k = 0; k < 200; ++k)
        {
            Boid boid(1);
            boid.x = 400 + (k % 20) * 5.0;
            boid.y = 400 + (k / 20) * 5.0;
            boids.push_back(boid);
        }
        bodies.load(boids);
        std::fill(bodies.steps.begin(), bodies.steps.end(), 1.0);
        bodies.stepsDt = 0.005;
        pass.dt = 0.005;
        pass.workers = 8;
    }

    // Whether the source takes the next pass; one it takes gives up where `givesUp` says,
    // as a pass whose boids keep stepping past their allowances does.
    bool takes(bool givesUp)
    {
        if (!source.begin(bodies, pass, 0))
            return false;
        if (givesUp)
        {
            bool repaired = true;
            for (int k = 0; k <= tuning::bounded::settlesPerPass && repaired; ++k)
                repaired = source.repair(7, bodies.xs[7], bodies.ys[7]);
            EXPECT_FALSE(repaired) << "the repairs' budget should have run out";
        }
        return true;
    }

    PassBodies bodies;
    PassContext pass;
    BoundSource source;
};

TEST_F(GivingUp, LeavesTwiceAsManyPassesAfterEachGiveUpInARow)
{
    ASSERT_TRUE(takes(true));
    int expected = 1;
    for (int inARow = 1; inARow <= 6; ++inARow)
    {
        // The passes it leaves, then one it takes, which gives up again.
        int skipped = 0;
        while (!takes(true) && skipped <= tuning::bounded::mostSkippedPasses)
            ++skipped;
        EXPECT_EQ(skipped, expected)
            << "passes left to the stages after it after give-up " << inARow << " in a row";
        expected = std::min(2 * expected, tuning::bounded::mostSkippedPasses);
    }
}

TEST_F(GivingUp, TakesThePassAgainOnceOneRanToItsEnd)
{
    ASSERT_TRUE(takes(true));
    ASSERT_FALSE(takes(false));
    ASSERT_TRUE(takes(true));
    ASSERT_FALSE(takes(false));
    ASSERT_FALSE(takes(false));
    // Taken to its end: the next give-up leaves one pass again, not four.
    ASSERT_TRUE(takes(false));
    EXPECT_TRUE(takes(false));
    ASSERT_TRUE(takes(true));
    EXPECT_FALSE(takes(false));
    EXPECT_TRUE(takes(false));
}

TEST_F(GivingUp, ForcedPassesAreTakenAllTheSame)
{
    ASSERT_TRUE(takes(true));
    pass.forced = true;
    EXPECT_TRUE(takes(false));
}

} // namespace
