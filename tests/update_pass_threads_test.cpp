// The pass on threads: small flocks stay on the calling thread, and the automatic count
// and a fixed one give the one-thread bits while other programs keep every core busy.

#include "tests/flock_maker.hpp"

#include "sim/model/flock.hpp"
#include "sim/pass/update_pass.hpp"
#include "sim/threads/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(UpdatePass, RunsSmallFlocksOnTheCallingThread)
{
    constexpr double dt = 0.005;
    Flock small(1);
    for (int pass = 0; pass < 50; ++pass)
    {
        small.update(dt);
        ASSERT_EQ(small.updatePass().threadsUsed(), 1u) << "pass " << pass;
    }
}

TEST(UpdatePass, SameBitsWithEveryCoreBusy)
{
    // Other programs on every core deschedule the pass's threads at any point of a pass;
    // the automatic count and a fixed one must still give the one-thread bits.
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    for (unsigned t = 0; t < WorkerPool::cores(); ++t)
        loops.emplace_back(
            [&stop]
            {
                while (!stop.load(std::memory_order_relaxed))
                {
                }
            });
    std::string difference;
    for (const unsigned threads : {0u, 4u})
    {
        FlockMaker maker(threads + 3);
        Flock flock = maker.flock(600);
        flock.setThreads(threads);
        difference = compare(maker, flock, 40, true);
        if (!difference.empty())
        {
            difference += ", threads " + std::to_string(threads);
            break;
        }
    }
    stop.store(true);
    for (std::thread& loop : loops)
        loop.join();
    EXPECT_EQ(difference, "");
}

} // namespace
