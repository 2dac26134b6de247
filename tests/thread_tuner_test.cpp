// The automatic thread count against machines whose pass times are made up: it must find
// the fastest count where threads pay, stay on one thread where they do not, and follow a
// machine that changes.

#include "sim/threads/thread_tuner.hpp"
#include "sim/threads/usable_cores.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// The cores of the machines below, and the most threads the tuner runs on them.
constexpr unsigned manyCores = 15;
constexpr unsigned top = std::min(manyCores, tuning::threads::most);

// Seconds per pass on `threads` threads.
using Machine = std::function<double(unsigned threads)>;

// Passes at the end of a flight that say which count it settled on: more than two tries.
constexpr int settling = 20;
static_assert(2 * tuning::threads::passesPerTry < settling, "a try must not look settled");

struct Flight
{
    // The count run most often in the flight's last passes.
    unsigned last = 0;
    // Passes on another count than the settled one, over all passes.
    double shareOff = 0;
    // The mean pass time over the run.
    double meanSeconds = 0;
};

Flight fly(ThreadTuner& tuner, const Machine& machine, int passes, unsigned cores,
           std::size_t boids = 5000, unsigned settled = 1, unsigned (*idleCores)() = nullptr)
{
    Flight run;
    int off = 0;
    double total = 0;
    std::vector<unsigned> latest;
    for (int pass = 0; pass < passes; ++pass)
    {
        const unsigned threads = tuner.choose(boids, cores, idleCores);
        EXPECT_LE(threads, cores);
        off += threads != settled ? 1 : 0;
        const double seconds = machine(threads);
        total += seconds;
        tuner.measured(threads, seconds);
        if (pass >= passes - settling)
            latest.push_back(threads);
    }
    std::size_t most = 0;
    for (const unsigned threads : latest)
    {
        const auto times =
            static_cast<std::size_t>(std::count(latest.begin(), latest.end(), threads));
        if (times > most)
        {
            most = times;
            run.last = threads;
        }
    }
    run.shareOff = static_cast<double>(off) / passes;
    run.meanSeconds = total / passes;
    return run;
}

// A pass that threads pay for: each count up gains more than a step must, whatever
// gainPerStep is within its range (from 2 to 3 threads 56 %).
double idle(unsigned threads)
{
    return 0.01 / (static_cast<double>(threads) * threads);
}

// Every core busy with another program: each thread more makes the pass slower.
double busy(unsigned threads)
{
    return threads == 1 ? 0.02 : 0.02 * 3 * threads;
}

// The share of passes a settled tuner spends trying other counts at most: a try each
// way per longest wait, and room for the waits still growing.
constexpr double rareTries =
    0.01 + 3.0 * tuning::threads::passesPerTry / tuning::threads::longestWait;

// The most tries a tuner settled where the cores are idle can make in `passes` passes: the
// first comes after firstWait, and each that fails multiplies the next one's wait by
// waitGrowth at least.
constexpr int mostTriesWithin(int passes)
{
    int tries = 0;
    for (long wait = tuning::threads::firstWait, at = wait; at <= passes;
         wait *= tuning::threads::waitGrowth, at += wait)
        ++tries;
    return tries;
}

// The least gain a step up must bring.
constexpr double gain = tuning::threads::gainPerStep;

struct SteadyCase
{
    const char* name;
    Machine machine;
    unsigned cores;
    unsigned expected;
};

std::ostream& operator<<(std::ostream& os, const SteadyCase& c)
{
    return os << c.name << " on " << c.cores << " cores, settling on " << c.expected;
}

class SteadyMachine : public testing::TestWithParam<SteadyCase>
{
};

TEST_P(SteadyMachine, SettlesOnTheFastestWorthwhileCount)
{
    const SteadyCase& c = GetParam();
    ThreadTuner tuner;
    const Flight run = fly(tuner, c.machine, 3000, c.cores, 5000, c.expected);
    EXPECT_EQ(run.last, c.expected);
    // Once settled, tries of other counts are rare.
    const Flight later = fly(tuner, c.machine, 3000, c.cores, 5000, c.expected);
    EXPECT_EQ(later.last, c.expected);
    EXPECT_LE(later.shareOff, rareTries);
    EXPECT_LE(later.meanSeconds, c.machine(c.expected) * 1.05)
        << "the tries cost " << later.meanSeconds / c.machine(c.expected) << " times a pass";
}

INSTANTIATE_TEST_SUITE_P(
    Machines, SteadyMachine,
    testing::Values(
        SteadyCase{"IdleManyCores", idle, manyCores, top}, SteadyCase{"IdleTwoCores", idle, 2, 2},
        SteadyCase{"IdleThreeCores", idle, 3, 3}, SteadyCase{"OneCore", idle, 1, 1},
        SteadyCase{"Busy", busy, manyCores, 1},
        // Each step up gains half of what a step must: not worth the cores.
        SteadyCase{"SmallGain",
                   [](unsigned threads)
                   { return 0.01 * std::pow(1 - gain / 2, std::log2(threads)); },
                   manyCores, 1},
        // Two threads gain too little for their core, four and more much, as in a flock
        // whose chain of waits two threads share badly.
        SteadyCase{"GainFromFourThreads",
                   [](unsigned threads)
                   {
                       return threads == 1 ? 0.0057
                              : threads == 2
                                  ? 0.0057 * (1 - gain / 2)
                                  : 0.0057 * std::pow(1 - 1.2 * gain, std::log2(threads));
                   },
                   manyCores, top},
        // Two threads pay, more do not.
        SteadyCase{"GainStopsAtTwo",
                   [](unsigned threads) { return threads == 1 ? 0.01 : 0.01 * (1 - 2 * gain); },
                   manyCores, 2}),
    [](const testing::TestParamInfo<SteadyCase>& test) { return std::string(test.param.name); });

TEST(ThreadTuner, KeepsItsCountThroughPassesHeldUpNowAndThen)
{
    // One pass in seven held up three times as long by another program, whatever the
    // count: no reason to leave the most threads, nor to try others often.
    int pass = 0;
    const Machine heldUp = [&pass](unsigned threads)
    { return idle(threads) * (++pass % 7 == 0 ? 3 : 1); };
    ThreadTuner tuner;
    EXPECT_EQ(fly(tuner, heldUp, 3000, manyCores, 5000, top).last, top);
    const Flight later = fly(tuner, heldUp, 3000, manyCores, 5000, top);
    EXPECT_EQ(later.last, top);
    EXPECT_LE(later.shareOff, rareTries);
}

TEST(ThreadTuner, FollowsAMachineThatGetsBusyAndIdleAgain)
{
    ThreadTuner tuner;
    EXPECT_EQ(fly(tuner, idle, 500, manyCores).last, top);
    // Half a minute of a busy machine: leaving the threads for one, and the tries of more
    // that follow, cost little over that time.
    const int passes = 1500;
    const Flight loaded = fly(tuner, busy, passes, manyCores);
    EXPECT_EQ(loaded.last, 1u);
    // At most: the passes that see the change, a try and a pass of each count on the way
    // down, and the tries of more that follow, each cut short after two passes.
    using namespace tuning::threads;
    const double rungs = std::log2(top) + 1;
    const double triesUp =
        std::log2(static_cast<double>(longestWait) / firstWait) + 1 + passes / longestWait;
    const double cost = (recentPasses + passesPerTry + rungs) * busy(top) + triesUp * 2 * busy(2);
    EXPECT_LE(loaded.meanSeconds, busy(1) + cost / passes)
        << "leaving the threads cost " << loaded.meanSeconds / busy(1) << " times a pass";
    // Freed again, it finds the threads at its next try of more, which waits at most the
    // longest wait.
    EXPECT_EQ(fly(tuner, idle, tuning::threads::longestWait + 200, manyCores).last, top);
}

// The cores as the system tells them: none idle while another program holds them all.
bool everyCoreTaken = false;

unsigned idleUnlessTaken()
{
    return everyCoreTaken ? 0 : manyCores;
}

// Passes until the tuner first runs `threads` threads, at most `limit`.
int passesUntil(ThreadTuner& tuner, const Machine& machine, unsigned threads, int limit)
{
    for (int pass = 1; pass <= limit; ++pass)
    {
        const unsigned count = tuner.choose(5000, manyCores, idleUnlessTaken);
        tuner.measured(count, machine(count));
        if (count == threads)
            return pass;
    }
    return limit + 1;
}

TEST(ThreadTuner, LeavesTakenCoresAtOnceAndTakesThemBackWhenIdle)
{
    everyCoreTaken = false;
    ThreadTuner tuner;
    EXPECT_EQ(fly(tuner, idle, 500, manyCores, 5000, top, idleUnlessTaken).last, top);
    // Another program takes every core: the threads go to one at once, not a count at a
    // time, and stay there without tries of more while no core is idle.
    everyCoreTaken = true;
    EXPECT_LE(passesUntil(tuner, busy, 1, 100), 4);
    const Flight loaded = fly(tuner, busy, 1500, manyCores, 5000, 1, idleUnlessTaken);
    EXPECT_EQ(loaded.last, 1u);
    EXPECT_EQ(loaded.shareOff, 0.0);
    // Freed, it tries the count it left at its next look at the cores, and keeps it.
    everyCoreTaken = false;
    EXPECT_LE(passesUntil(tuner, idle, top, 100), tuning::threads::coresLookPasses);
    const Flight freed = fly(tuner, idle, 300, manyCores, 5000, top, idleUnlessTaken);
    EXPECT_EQ(freed.last, top);
    // A few tries as it settles again, their waits growing.
    EXPECT_LE(freed.shareOff, 1.0 * mostTriesWithin(300) * tuning::threads::passesPerTry / 300)
        << "at most " << mostTriesWithin(300) << " tries";
}

TEST(ThreadTuner, SmallFlocksGetNoThreads)
{
    ThreadTuner tuner;
    const Flight run = fly(tuner, idle, 500, manyCores, ThreadTuner::minBoids - 1);
    EXPECT_EQ(run.last, 1u);
    EXPECT_EQ(run.shareOff, 0);
}

TEST(ThreadTuner, FewerCoresCapTheCount)
{
    ThreadTuner tuner;
    EXPECT_EQ(fly(tuner, idle, 500, manyCores).last, top);
    EXPECT_EQ(fly(tuner, idle, 50, 2).last, 2u);
}

unsigned noIdleCore()
{
    return 0;
}

unsigned everyCoreIdle()
{
    return manyCores;
}

TEST(ThreadTuner, TriesMoreThreadsOnlyWithIdleCores)
{
    // Threads would pay, but other programs hold every core: no pass runs on more than one
    // thread until cores are idle again.
    ThreadTuner tuner;
    const Flight held = fly(tuner, idle, 1000, manyCores, 5000, 1, noIdleCore);
    EXPECT_EQ(held.last, 1u);
    EXPECT_EQ(held.shareOff, 0.0);
    EXPECT_EQ(fly(tuner, idle, 1000, manyCores, 5000, top, everyCoreIdle).last, top);
}

struct QuotaCase
{
    const char* text;
    unsigned cores;
};

std::ostream& operator<<(std::ostream& os, const QuotaCase& c)
{
    return os << '"' << c.text << "\" allows " << c.cores;
}

class CpuMax : public testing::TestWithParam<QuotaCase>
{
};

TEST_P(CpuMax, AllowsTheWholeCoresOfTheQuota)
{
    EXPECT_EQ(coresAllowedBy(GetParam().text), GetParam().cores) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CpuMax,
    testing::Values(QuotaCase{"max 100000\n", 0}, QuotaCase{"200000 100000\n", 2},
                    QuotaCase{"150000 100000", 1}, QuotaCase{"50000 100000", 1},
                    QuotaCase{"800000 100000", 8}, QuotaCase{"-1 100000", 0}, QuotaCase{"", 0},
                    QuotaCase{"100000 0", 0}, QuotaCase{"garbage", 0}));

TEST(UsableCores, AtLeastOne)
{
    EXPECT_GE(usableCores(), 1u);
}

struct LoadCase
{
    const char* text;
    unsigned online;
    unsigned allowed;
    unsigned idle;
};

std::ostream& operator<<(std::ostream& os, const LoadCase& c)
{
    return os << '"' << c.text << "\" on " << c.allowed << " of " << c.online << " cores leaves "
              << c.idle;
}

class LoadAverage : public testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadAverage, LeavesTheCoresNobodyRuns)
{
    const LoadCase& c = GetParam();
    EXPECT_EQ(idleCoresIn(c.text, c.online, c.allowed), c.idle)
        << '"' << c.text << "\" on " << c.allowed << " of " << c.online;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoadAverage,
    testing::Values(LoadCase{"0.50 0.60 0.70 1/250 12345\n", 15, 15, 15},
                    LoadCase{"0.50 0.60 0.70 3/250 12345\n", 15, 15, 13},
                    LoadCase{"16.0 15.9 15.2 16/300 99", 15, 15, 0},
                    LoadCase{"40.0 40.0 40.0 41/300 99", 15, 15, 0},
                    // Held to 11 cores: a program on the other 4 leaves all 11, one on
                    // more than 4 takes the rest from them.
                    LoadCase{"4.0 4.0 4.0 5/300 99", 15, 11, 11},
                    LoadCase{"6.0 6.0 6.0 7/300 99", 15, 11, 9},
                    LoadCase{"16.0 15.9 15.2 16/300 99", 15, 11, 0},
                    // More allowed than online (a set made before cores went offline).
                    LoadCase{"1 1 1 3/10 5", 4, 8, 2}, LoadCase{"", 15, 15, 0},
                    LoadCase{"garbage", 15, 15, 0}, LoadCase{"1 1 1 0/10 5", 4, 4, 0},
                    LoadCase{"1 1 1 2 5", 4, 4, 0}));

} // namespace
