// The pass on threads: small flocks stay on the calling thread, the automatic count and a
// fixed one give the one-thread bits while other programs keep every core busy, and so do
// boids that each wait for the one before them.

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

// Every other boid, by index, is in a crowd within the smallest separation radius of any
// scale, the rest spread as the maker spreads them: each crowd boid waits for the crowd boid
// before it, which is often on its way on another thread, while the spread ones between
// them seldom wait. A wait cut short, or a boid read before its step or after it where the
// other is wanted, changes the bits.
class Crowd : public testing::TestWithParam<unsigned>
{
};

TEST_P(Crowd, SameBitsAsOneThread)
{
    const unsigned threads = GetParam();
    FlockMaker maker(threads * 131 + 7);
    Flock flock = maker.flock(700);
    for (std::size_t i = 0; i < flock.boids.size(); i += 2)
    {
        flock.boids[i].x = 400 + maker.uniform(-1, 1);
        flock.boids[i].y = 400 + maker.uniform(-1, 1);
    }
    flock.setThreads(threads);
    // The lists first, and the bounded grid where they give up, whatever either would cost:
    // the waits are what is tested, on every count.
    flock.updatePass().forcePath(SourceKind::lists);
    EXPECT_EQ(compare(maker, flock, 12, true), "") << threads << " threads, scale " << flock.scale;
    EXPECT_EQ(flock.updatePass().threadsUsed(), threads);
}

INSTANTIATE_TEST_SUITE_P(Threads, Crowd, testing::Values(2u, 3u, 8u, 16u));

} // namespace
