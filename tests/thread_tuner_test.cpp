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
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// The cores of the machines below, and the most threads the tuner runs on them.
constexpr unsigned manyCores = 15;
constexpr unsigned top = std::min(manyCores, tuning::threads::most);

// The rung of the plain ladder below the top.
constexpr unsigned rungBelow(unsigned count)
{
    unsigned below = 1;
    for (const unsigned threads : tuning::threads::ladder)
        if (threads < count)
            below = threads;
    return below;
}
constexpr unsigned belowTop = rungBelow(top);

// Seconds per pass on `threads` threads.
using Machine = std::function<double(unsigned threads)>;

// One pass as the tuner is told of it: its mix and its seconds, or that its sources declined
// the threads.
struct Pass
{
    std::size_t mix;
    double seconds;
    bool declined = false;
};

// The next pass of a flock on `threads` threads.
using Passes = std::function<Pass(unsigned threads)>;

// Every pass of one mix, timed by `machine`.
Passes oneKind(Machine machine)
{
    return [machine](unsigned threads) { return Pass{0, machine(threads)}; };
}

using Ladder = std::vector<unsigned>;

// The ladder the tuner walks unless given another.
Ladder plainLadder()
{
    return {std::begin(tuning::threads::ladder), std::end(tuning::threads::ladder)};
}

// The plain ladder with `count` among its rungs.
Ladder withRung(unsigned count)
{
    Ladder ladder = plainLadder();
    const auto at = std::lower_bound(ladder.begin(), ladder.end(), count);
    if (at == ladder.end() || *at != count)
        ladder.insert(at, count);
    return ladder;
}

// Every count up to `last`, then the plain ladder's above it.
Ladder everyCountTo(unsigned last)
{
    Ladder ladder;
    for (unsigned threads = 1; threads <= last; ++threads)
        ladder.push_back(threads);
    for (const unsigned threads : tuning::threads::ladder)
        if (threads > last)
            ladder.push_back(threads);
    return ladder;
}

// The rungs of `ladder` that the tuner walks on `cores` cores: the counts below the most it
// may run, and that most.
std::size_t rungsOn(const Ladder& ladder, unsigned cores)
{
    const unsigned most = std::min(cores, tuning::threads::most);
    return 1 + static_cast<std::size_t>(std::count_if(ladder.begin(), ladder.end(),
                                                      [most](unsigned t) { return t < most; }));
}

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

Flight fly(ThreadTuner& tuner, const Passes& flock, int passes, unsigned cores,
           std::size_t boids = 5000, unsigned settled = 1)
{
    Flight run;
    int off = 0;
    double total = 0;
    std::vector<unsigned> latest;
    for (int pass = 0; pass < passes; ++pass)
    {
        const unsigned threads = tuner.choose(boids, cores);
        EXPECT_LE(threads, cores);
        off += threads != settled ? 1 : 0;
        const Pass flown = flock(threads);
        total += flown.seconds;
        if (flown.declined)
            tuner.declined(threads, flown.mix, flown.seconds);
        else
            tuner.measured(threads, flown.mix, flown.seconds);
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

Flight fly(ThreadTuner& tuner, const Machine& machine, int passes, unsigned cores,
           std::size_t boids = 5000, unsigned settled = 1)
{
    return fly(tuner, oneKind(machine), passes, cores, boids, settled);
}

// A pass that threads pay for: its time falls with the square of the threads, so every move
// up gains more than its doublings must, whatever gainPerDoubling is within its range (at
// most half per doubling).
double idle(unsigned threads)
{
    return 0.01 / (static_cast<double>(threads) * threads);
}

// Every core busy with another program: each thread more makes the pass slower.
double busy(unsigned threads)
{
    return threads == 1 ? 0.02 : 0.02 * 3 * threads;
}

// Two threads pay, more do not.
double twoPay(unsigned threads)
{
    return threads == 1 ? 0.01 : 0.01 * (1 - 2 * tuning::threads::gainPerDoubling);
}

// Two threads pay, and each thread past two makes the pass far slower, as where other
// programs hold all but two cores.
double twoThenSlower(unsigned threads)
{
    return threads <= 2 ? twoPay(threads) : 0.01 * threads;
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

// The least gain a doubling of the threads must bring.
constexpr double gain = tuning::threads::gainPerDoubling;

// Each doubling up to twelve threads gains a little more than it must, and more gain
// nothing, as for 10,000 boids at scale 1 on 15 cores: the cores past twelve stay free.
double gainStopsAtTwelve(unsigned threads)
{
    return 0.02 * std::pow(1 - 1.2 * gain, std::log2(std::min(threads, 12u)));
}

struct LadderCase
{
    const char* name;
    Ladder counts;
};

std::ostream& operator<<(std::ostream& os, const LadderCase& l)
{
    os << "the ladder";
    for (const unsigned threads : l.counts)
        os << ' ' << threads;
    return os;
}

// The plain ladder, which doubles, and two that climb more finely: the gain a move must
// show goes by its doublings, however many rungs it takes.
const LadderCase ladders[] = {
    {"PlainLadder", plainLadder()},
    {"SixAdded", withRung(6)},
    {"EveryCountToEight", everyCountTo(8)},
};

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

const SteadyCase machines[] = {
    {"IdleManyCores", idle, manyCores, top},
    {"IdleTwoCores", idle, 2, 2},
    {"IdleThreeCores", idle, 3, 3},
    {"OneCore", idle, 1, 1},
    {"Busy", busy, manyCores, 1},
    // Each doubling gains half of what it must: not worth the cores.
    {"SmallGain",
     [](unsigned threads) { return 0.01 * std::pow(1 - gain / 2, std::log2(threads)); }, manyCores,
     1},
    // Fewer than four threads gain too little for their cores, four and more much, as in a
    // flock whose chain of waits two threads share badly.
    {"GainFromFourThreads",
     [](unsigned threads)
     {
         const double perDoubling = threads < 4 ? 1 - gain / 2 : 1 - 1.2 * gain;
         return 0.0057 * std::pow(perDoubling, std::log2(threads));
     },
     manyCores, top},
    // Two threads pay, more do not.
    {"GainStopsAtTwo", twoPay, manyCores, 2},
    // Each doubling up to eight threads gains a little more than it must, and every thread
    // past eight makes the pass slower: a ladder with rungs between the doublings must not
    // ask each of them for a doubling's gain.
    {"GainStopsAtEight",
     [](unsigned threads)
     {
         const double upToEight = 0.01 * std::pow(1 - 1.2 * gain, std::log2(std::min(threads, 8u)));
         return threads <= 8 ? upToEight : upToEight * threads / 8;
     },
     manyCores, std::min(8u, top)},
    {"GainStopsAtTwelve", gainStopsAtTwelve, manyCores, std::min(12u, top)},
};

class SteadyMachine : public testing::TestWithParam<std::tuple<LadderCase, SteadyCase>>
{
};

TEST_P(SteadyMachine, SettlesOnTheFastestWorthwhileCount)
{
    const LadderCase& ladder = std::get<0>(GetParam());
    const SteadyCase& c = std::get<1>(GetParam());
    // The count expected is one the tuner can run: a rung, or the top the cores leave.
    ASSERT_TRUE(c.expected == std::min(c.cores, tuning::threads::most) ||
                std::count(ladder.counts.begin(), ladder.counts.end(), c.expected) == 1)
        << c.expected << " threads are not on " << ladder;
    ThreadTuner tuner({}, ladder.counts);
    const Flight run = fly(tuner, c.machine, 3000, c.cores, 5000, c.expected);
    EXPECT_EQ(run.last, c.expected);
    // Once settled, tries of other counts are rare.
    const Flight later = fly(tuner, c.machine, 3000, c.cores, 5000, c.expected);
    EXPECT_EQ(later.last, c.expected);
    EXPECT_LE(later.shareOff, rareTries);
    EXPECT_LE(later.meanSeconds, c.machine(c.expected) * 1.05)
        << "the tries cost " << later.meanSeconds / c.machine(c.expected) << " times a pass";
}

INSTANTIATE_TEST_SUITE_P(Machines, SteadyMachine,
                         testing::Combine(testing::ValuesIn(ladders), testing::ValuesIn(machines)),
                         [](const testing::TestParamInfo<std::tuple<LadderCase, SteadyCase>>& test)
                         {
                             return std::string(std::get<1>(test.param).name) + "On" +
                                    std::get<0>(test.param).name;
                         });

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

TEST(ThreadTuner, HoldsItsCountThroughPassesThatDeclineTheThreads)
{
    // After a long frame the bounded grid's search is too wide for any count at first, then
    // for all but the most threads: those passes run on one thread whatever the count. They
    // must neither walk the count down, nor hold a try of fewer threads for ever, so that the
    // most threads are there when the search lets them in.
    ThreadTuner tuner;
    ASSERT_EQ(fly(tuner, idle, 500, manyCores, 5000, top).last, top);
    const Passes everyCount = [](unsigned) { return Pass{0, idle(1), true}; };
    const Passes onlyTheMost = [](unsigned threads) {
        return threads < top ? Pass{0, idle(1), true} : Pass{0, idle(threads)};
    };
    const Flight wide = fly(tuner, everyCount, 1000, manyCores, 5000, top);
    EXPECT_EQ(wide.last, top) << "walked down while no count could take the threads";
    const Flight narrower = fly(tuner, onlyTheMost, 1000, manyCores, 5000, top);
    EXPECT_EQ(narrower.last, top);
    EXPECT_LE(narrower.shareOff, rareTries) << "tries of fewer threads held";
}

// A flock flown with its frame fed back, each frame its pass plus `drawing` seconds, where
// every thread up to the top shares the work alike: a pass on one thread takes one second
// while the frames are short, and from tuning::threads::longFrame on half the top count's
// seconds more for every second of the frame, as the searches widen with the steps. On the
// top count the frames shrink back after a long one; on half of it or fewer a pass is as
// long as its frame or longer, and they never do.
struct FedBack
{
    static constexpr double drawing = 0.01;

    static double oneThread(double frame)
    {
        return 1 + 0.5 * top * std::max(0.0, frame - tuning::threads::longFrame);
    }

    // Flies `passes` passes, the first over a frame of `firstFrame` seconds where it is given,
    // and returns the last pass's seconds.
    double fly(ThreadTuner& tuner, int passes, double firstFrame = 0)
    {
        if (firstFrame > 0)
            frame = firstFrame;
        fewest = manyCores;
        double seconds = 0;
        for (int pass = 0; pass < passes; ++pass)
        {
            threads = tuner.choose(5000, manyCores);
            fewest = std::min(fewest, threads);
            seconds = oneThread(frame) / threads;
            tuner.measured(threads, ThreadTuner::mixOf(0, frame), seconds);
            frame = seconds + drawing;
        }
        return seconds;
    }

    double frame = drawing;
    // The count of the latest pass, and the fewest threads of the latest flight.
    unsigned threads = 0;
    unsigned fewest = 0;
};

TEST(ThreadTuner, HoldsItsCountThroughTheLongFramesAfterAStall)
{
    // A pass after a long frame is slower on any count, and the next frame longer: weighed
    // against the short frames' passes, they look like a machine grown busy, and the tuner
    // walked down to counts on which the frames never shrink again.
    ThreadTuner tuner;
    FedBack flight;
    const double settled = flight.fly(tuner, 2000);
    ASSERT_EQ(flight.threads, top);
    for (const double stall : {1.0, 3.0, 10.0})
    {
        // Back to about the settled pace, even on the count below the top, where on half
        // of it the frames would grow without end; a try of the next count down may come
        // on its schedule, but a walk down may not.
        const double after = flight.fly(tuner, 40, stall);
        EXPECT_LE(after, settled * 1.5)
            << "40 passes after a stall of " << stall << " s on " << flight.threads
            << " threads, a pass took " << after << " s against " << settled << " before";
        EXPECT_GE(flight.fewest, belowTop) << "after a stall of " << stall << " s";
    }
}

TEST(ThreadTuner, HoldsItsCountThroughMixesThatBeginDear)
{
    // After a stall the frames fall through their lengths, and each length is a mix met
    // anew, a few passes each; the first pass of one can be dear on any count, as where the
    // bounded grid gives up. A try of fewer threads weighed against the chosen count's mean
    // of a dear and a plain pass looked as fast; and a try whose mixes change before it has
    // enough passes of one never ended.
    ThreadTuner tuner;
    ASSERT_EQ(fly(tuner, idle, 500, manyCores, 5000, top).last, top);
    int pass = 0;
    const Passes freshMixes = [&pass](unsigned threads)
    {
        constexpr int perMix = 4;
        const int at = pass++;
        const auto mix = static_cast<std::size_t>(1 + at / perMix) % ThreadTuner::mixes;
        return Pass{mix, idle(threads) * (at % perMix == 0 ? 4 : 1)};
    };
    constexpr int passes = 4 * static_cast<int>(ThreadTuner::mixes) - 8;
    const Flight run = fly(tuner, freshMixes, passes, manyCores, 5000, top);
    EXPECT_EQ(run.last, top);
    // Each try may run its longest, as its mixes change before it has enough of one.
    const double tries =
        static_cast<double>(mostTriesWithin(passes) * tuning::threads::longestTry) / passes;
    EXPECT_LE(run.shareOff, 0.02 + tries) << "passes on other counts than the most";
}

TEST(ThreadTuner, ComesBackToItsCountAfterARecoveryLedItDown)
{
    // After a stall the passes grow cheaper pass by pass on any count, at frames too short
    // to be a mix of their own: a try of fewer threads, flown later, is as fast as the
    // chosen count's passes before it, and the tuner moves down. Its tries of more had
    // failed from the count it left, so their grown wait kept it from trying that count
    // again for hundreds of passes (10,000 boids at scale 1 flew 216 passes on 8 threads
    // after a 3 s stall, at 1.4 times the pace of 12).
    using namespace tuning::threads;
    const unsigned best = std::min(12u, top);
    ThreadTuner tuner;
    ASSERT_EQ(fly(tuner, gainStopsAtTwelve, 3000, manyCores, 5000, best).last, best);
    int since = 0;
    const Machine recovering = [&since](unsigned threads)
    { return gainStopsAtTwelve(threads) * (1 + 3 * std::pow(0.5, since++)); };
    // Time to see the passes slow, walk down a try at a time, and try the way back up.
    const double rungs = static_cast<double>(rungsOn(plainLadder(), manyCores));
    const int passes = static_cast<int>(rungs * 2 * (firstWait + passesPerTry + 1)) + settling;
    const Flight after = fly(tuner, recovering, passes, manyCores, 5000, best);
    EXPECT_EQ(after.last, best) << "after " << passes << " passes";
}

TEST(ThreadTuner, GivesEveryFrameAMixOfItsOwnLength)
{
    using tuning::threads::longFrame;
    constexpr std::size_t sources = ThreadTuner::sourceMixes - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Any frame, a broken one too, is a mix the tuner keeps times of.
    for (const double frame : {0.0, -1.0, nan, longFrame, 1e300, infinity})
        EXPECT_LT(ThreadTuner::mixOf(sources, frame), ThreadTuner::mixes) << frame << " s";
    // Short frames are one length; from longFrame each doubling is one more, up to the last.
    EXPECT_EQ(ThreadTuner::mixOf(sources, 0.005), ThreadTuner::mixOf(sources, longFrame / 2));
    EXPECT_EQ(ThreadTuner::mixOf(sources, nan), ThreadTuner::mixOf(sources, 0));
    EXPECT_NE(ThreadTuner::mixOf(sources, longFrame), ThreadTuner::mixOf(sources, longFrame / 2));
    EXPECT_EQ(ThreadTuner::mixOf(sources, longFrame), ThreadTuner::mixOf(sources, longFrame * 1.9));
    EXPECT_NE(ThreadTuner::mixOf(sources, longFrame * 2), ThreadTuner::mixOf(sources, longFrame));
    EXPECT_EQ(ThreadTuner::mixOf(sources, 1e300), ThreadTuner::mixOf(sources, infinity));
    // The sources stay told apart at every length.
    EXPECT_NE(ThreadTuner::mixOf(0, infinity), ThreadTuner::mixOf(1, infinity));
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
    const double rungs = static_cast<double>(rungsOn(plainLadder(), manyCores));
    const double triesUp =
        std::log2(static_cast<double>(longestWait) / firstWait) + 1 + passes / longestWait;
    const unsigned firstUp = std::min(plainLadder()[1], top);
    const double cost =
        (recentPasses + passesPerTry + rungs) * busy(top) + triesUp * 2 * busy(firstUp);
    EXPECT_LE(loaded.meanSeconds, busy(1) + cost / passes)
        << "leaving the threads cost " << loaded.meanSeconds / busy(1) << " times a pass";
    // Freed again, it finds the threads at its next try of more, which waits at most the
    // longest wait.
    EXPECT_EQ(fly(tuner, idle, tuning::threads::longestWait + 200, manyCores).last, top);
}

// Passes until the tuner first runs `threads` threads, at most `limit`.
int passesUntil(ThreadTuner& tuner, const Machine& machine, unsigned threads, int limit)
{
    for (int pass = 1; pass <= limit; ++pass)
    {
        const unsigned count = tuner.choose(5000, manyCores);
        tuner.measured(count, 0, machine(count));
        if (count == threads)
            return pass;
    }
    return limit + 1;
}

TEST(ThreadTuner, LeavesTakenCoresAtOnceAndTakesThemBackWhenIdle)
{
    // The cores as the system tells them: none idle while another program holds them all.
    bool everyCoreTaken = false;
    ThreadTuner tuner([&everyCoreTaken] { return everyCoreTaken ? 0 : manyCores; });
    EXPECT_EQ(fly(tuner, idle, 500, manyCores, 5000, top).last, top);
    // Another program takes every core: the threads go to one at once, not a count at a
    // time, and stay there without tries of more while no core is idle.
    everyCoreTaken = true;
    EXPECT_LE(passesUntil(tuner, busy, 1, 100), 4);
    const Flight loaded = fly(tuner, busy, 1500, manyCores, 5000, 1);
    EXPECT_EQ(loaded.last, 1u);
    EXPECT_EQ(loaded.shareOff, 0.0);
    // Freed, it tries the count it left at its next look at the cores, and keeps it.
    everyCoreTaken = false;
    EXPECT_LE(passesUntil(tuner, idle, top, 100), tuning::threads::coresLookPasses);
    const Flight freed = fly(tuner, idle, 300, manyCores, 5000, top);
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

TEST(ThreadTuner, TriesMoreThreadsOnlyWithIdleCores)
{
    // Threads would pay, but other programs hold every core: no pass runs on more than one
    // thread until cores are idle again.
    unsigned idleNow = 0;
    ThreadTuner tuner([&idleNow] { return idleNow; });
    const Flight held = fly(tuner, idle, 1000, manyCores, 5000, 1);
    EXPECT_EQ(held.last, 1u);
    EXPECT_EQ(held.shareOff, 0.0);
    idleNow = manyCores;
    EXPECT_EQ(fly(tuner, idle, 1000, manyCores, 5000, top).last, top);
}

// Mixes of pass as the update pass tells them, a bit for each source that stepped boids (the
// grids sharing one); to the tuner they are only numbers.
constexpr std::size_t listsPass = 1;
constexpr std::size_t gridPass = 2;
constexpr std::size_t handedOverPass = listsPass | gridPass;

// What a pass of each mix costs against one the lists serve whole: a dense flock's grid
// pass, and one that the lists handed over part way.
double weightOf(std::size_t mix)
{
    return mix == gridPass ? 10 : mix == handedOverPass ? 4 : 1;
}

// Passes whose mixes come round in turn, whatever the count, each timed by `machine` and
// its mix's weight; a handed-over pass also by where it handed over, `handOver`'s factors
// in turn.
Passes inTurn(Machine machine, std::vector<std::size_t> mixes, std::vector<double> handOver = {1})
{
    int pass = 0;
    return [=](unsigned threads) mutable
    {
        const std::size_t mix = mixes[static_cast<std::size_t>(pass) % mixes.size()];
        const double where =
            mix == handedOverPass ? handOver[static_cast<std::size_t>(pass) % handOver.size()] : 1;
        ++pass;
        return Pass{mix, machine(threads) * weightOf(mix) * where};
    };
}

struct KindsCase
{
    const char* name;
    Machine machine;
    std::vector<std::size_t> mixes;
    std::vector<double> handOver;
    unsigned expected;
};

std::ostream& operator<<(std::ostream& os, const KindsCase& c)
{
    return os << c.name << ", settling on " << c.expected;
}

// Dense flocks, where the lists give way: no pass is one the lists served whole (on one
// thread the grid passes are the grid kept current's, on more mostly the bounded grid's),
// and the tuner must still find the count that pays, or stay on one where none does. Where
// the lists hand over moves the pass's time by less than the least drift the tuner heeds.
const KindsCase givingWay[] = {
    {"GridFromTheFirstBoid", twoPay, {gridPass}, {1}, 2},
    {"HandedOverWhereverTheListsGaveWay", idle, {handedOverPass}, {1, 1.05, 0.97}, top},
    {"GridAndHandedOverInTurn", twoPay, {gridPass, handedOverPass, gridPass}, {1, 1.05}, 2},
    {"GridOnABusyMachine", busy, {gridPass}, {1}, 1},
    {"HandedOverOnABusyMachine", busy, {handedOverPass, gridPass}, {1, 0.97, 1.05}, 1},
};

class GivingWay : public testing::TestWithParam<KindsCase>
{
};

TEST_P(GivingWay, FindsTheCountThatPays)
{
    const KindsCase& c = GetParam();
    ThreadTuner tuner;
    const Passes flock = inTurn(c.machine, c.mixes, c.handOver);
    EXPECT_EQ(fly(tuner, flock, 3000, manyCores, 5000, c.expected).last, c.expected);
    const Flight later = fly(tuner, flock, 3000, manyCores, 5000, c.expected);
    EXPECT_EQ(later.last, c.expected);
    EXPECT_LE(later.shareOff, rareTries);
}

INSTANTIATE_TEST_SUITE_P(Flocks, GivingWay, testing::ValuesIn(givingWay),
                         [](const testing::TestParamInfo<KindsCase>& test)
                         { return std::string(test.param.name); });

TEST(ThreadTuner, ClimbsFromACountWhosePassesDeclineTheThreads)
{
    // Held on two threads by the lists' passes, until the frames grew long enough for the
    // lists to give way and the grid's threads to be declined at two: its passes run on one
    // thread, and a try of more that the sources take must be weighed against them, not
    // found to tell nothing for want of a grid pass timed on two.
    ThreadTuner tuner;
    ASSERT_EQ(fly(tuner, twoThenSlower, 3000, manyCores, 5000, 2).last, 2u);
    const Passes fromFour = [](unsigned threads)
    {
        return threads < 4 ? Pass{gridPass, idle(1), true}
                           : Pass{gridPass, idle(threads) * weightOf(gridPass)};
    };
    EXPECT_EQ(fly(tuner, fromFour, 3000, manyCores, 5000, top).last, top);
}

// A flock whose mixes of pass follow the tuner: the passes on the count it holds take their
// mixes in turn from `held`, and every pass of a try is of mix `tried`, as where the lists
// give way whenever a try comes. The count held is that of the latest run of passes on one
// count longer than a try can be.
Passes followingTheTuner(Machine machine, std::vector<std::size_t> held, std::size_t tried)
{
    unsigned heldCount = 0;
    unsigned runCount = 0;
    int run = 0;
    std::size_t heldPasses = 0;
    return [=](unsigned threads) mutable
    {
        run = threads == runCount ? run + 1 : 1;
        runCount = threads;
        if (heldCount == 0 || run > tuning::threads::passesPerTry)
            heldCount = threads;
        const std::size_t mix = threads == heldCount ? held[heldPasses++ % held.size()] : tried;
        return Pass{mix, machine(threads) * weightOf(mix)};
    };
}

struct FollowingCase
{
    const char* name;
    Machine machine;
    std::vector<std::size_t> held;
    std::size_t tried;
    unsigned expected;
};

std::ostream& operator<<(std::ostream& os, const FollowingCase& c)
{
    return os << c.name << ", settling on " << c.expected;
}

const FollowingCase following[] = {
    // The held count's passes are mostly cheap lists passes and the tries' all dear grid
    // ones: weighed against the held count's grid passes, more threads pay.
    {"CheapListsHeldDearGridTried", idle, {listsPass, listsPass, gridPass}, gridPass, top},
    {"CheapListsHeldDearGridTriedTwoPay",
     twoThenSlower,
     {listsPass, listsPass, gridPass},
     gridPass,
     2},
    // The other way round: past two threads a try's cheap lists passes are slower than the
    // held count's lists passes, however much cheaper than its grid passes.
    {"DearGridHeldCheapListsTried", twoThenSlower, {gridPass, gridPass, listsPass}, listsPass, 2},
};

class FollowingTheTuner : public testing::TestWithParam<FollowingCase>
{
};

TEST_P(FollowingTheTuner, WeighsOnlyPassesOfOneKind)
{
    const FollowingCase& c = GetParam();
    ThreadTuner tuner;
    const Passes flock = followingTheTuner(c.machine, c.held, c.tried);
    const Flight run = fly(tuner, flock, 3000, manyCores, 5000, c.expected);
    EXPECT_EQ(run.last, c.expected);
    EXPECT_EQ(fly(tuner, flock, 3000, manyCores, 5000, c.expected).last, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Flocks, FollowingTheTuner, testing::ValuesIn(following),
                         [](const testing::TestParamInfo<FollowingCase>& test)
                         { return std::string(test.param.name); });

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
