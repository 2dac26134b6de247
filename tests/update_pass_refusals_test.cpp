// The pass where the machine refuses it what it asks for, as sim/faults.hpp makes it
// refuse on demand.

#include "tests/flock_maker.hpp"

#include "sim/faults.hpp"
#include "sim/model/flock.hpp"
#include "sim/pass/update_pass.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

// The machine refuses threads or the lists' memory: the pass goes on with what it has.
class Refused : public testing::Test
{
protected:
    ~Refused() override
    {
        faults::refuseThreadsAfter(-1);
        faults::refuseListMemoryAfter(-1);
    }
};

TEST_F(Refused, ThreadsLeaveThePassToThoseItHas)
{
    for (const int granted : {0, 1})
    {
        FlockMaker maker(static_cast<std::uint64_t>(granted) + 31);
        Flock flock = maker.flock(700);
        flock.setThreads(4);
        faults::refuseThreadsAfter(granted);
        ASSERT_EQ(compare(maker, flock, 6, true), "") << granted << " threads granted";
        EXPECT_EQ(flock.updatePass().threadsUsed(), static_cast<unsigned>(granted) + 1);
    }
}

TEST_F(Refused, ListMemoryLeavesThePassToTheGridUntilItIsThere)
{
    Flock flock = scatteredFlock(500, 3, 200);
    flock.setThreads(2);
    Flock reference = flock;
    faults::refuseListMemoryAfter(0);
    for (int pass = 0; pass < 4; ++pass)
    {
        ASSERT_EQ(flyBothAndWrap(flock, reference, 0.005), "") << "pass " << pass;
    }
    EXPECT_EQ(flock.updatePass().boidsOn(SourceKind::lists), 0u);
    faults::refuseListMemoryAfter(-1);
    for (int pass = 0; pass < 12; ++pass)
    {
        ASSERT_EQ(flyBothAndWrap(flock, reference, 0.005), "") << "pass " << pass;
    }
    EXPECT_GT(flock.updatePass().boidsOn(SourceKind::lists), 0u);
}

} // namespace
