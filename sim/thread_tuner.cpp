#include "sim/thread_tuner.hpp"

#include <algorithm>

namespace
{

constexpr unsigned mostThreads = 8;

// Passes on the chosen count before the first try, and the longest wait between tries in
// one direction.
constexpr int firstWait = 8;
constexpr int longestWait = 512;

// Passes of a try; the first of them is not counted, as the helpers are then new and cold.
constexpr int passesPerTry = 4;

// A step up must shorten the pass by at least this share.
constexpr double gainPerStep = 1.0 / 6;

// How far the chosen count's passes may drift from their time at the choice before the
// tuner looks again.
constexpr double drift = 1.3;

// The weight of the newest pass in the chosen count's mean time.
constexpr double newest = 0.2;

} // namespace

unsigned ThreadTuner::choose(std::size_t boids, unsigned cores)
{
    if (boids < minBoids)
        return 1;
    const std::size_t larger = std::max(boids, boidsMeasured);
    const std::size_t smaller = std::min(boids, boidsMeasured);
    if (rungs.empty() || cores != coresMeasured || larger - smaller > larger / 10)
        restart(boids, cores);
    if (!trying && --passesToTry <= 0)
    {
        const bool up = chosen + 1 < rungs.size() && (nextTryUp || chosen == 0);
        if (up)
            startTry(chosen + 1);
        else if (chosen > 0)
            startTry(chosen - 1);
        else
            passesToTry = longestWait; // one core: nothing to try
    }
    return rungs[trying ? tried : chosen].threads;
}

void ThreadTuner::restart(std::size_t boids, unsigned cores)
{
    // The count chosen so far stays, where the cores allow it; every time is measured anew.
    const unsigned keep = rungs.empty() ? 1 : rungs[chosen].threads;
    const unsigned most = std::max(1u, std::min(cores, mostThreads));
    rungs.clear();
    for (unsigned threads = 1; threads < most; threads *= 2)
        rungs.push_back({threads, 0});
    rungs.push_back({most, 0});
    chosen = 0;
    while (chosen + 1 < rungs.size() && rungs[chosen + 1].threads <= keep)
        ++chosen;
    trying = false;
    passesToTry = firstWait;
    waitUp = waitDown = firstWait;
    nextTryUp = true;
    chosenSeconds = 0;
    boidsMeasured = boids;
    coresMeasured = cores;
}

void ThreadTuner::startTry(std::size_t rung)
{
    trying = true;
    tried = rung;
    triedPasses = 0;
    triedSeconds = 0;
}

void ThreadTuner::measured(unsigned threads, double seconds)
{
    if (rungs.empty())
        return;
    if (trying && threads == rungs[tried].threads)
    {
        if (++triedPasses > 1)
            triedSeconds += seconds;
        // A try that is plainly not going to win is cut short: on a busy machine, more
        // threads can make a pass many times slower.
        const double mean = triedSeconds / std::max(1, triedPasses - 1);
        const double chosenMean = rungs[chosen].seconds;
        const bool hopeless =
            triedPasses > 1 && (tried > chosen ? mean > chosenMean : mean > chosenMean * 1.5);
        if (triedPasses == passesPerTry || hopeless)
            endTry(mean, hopeless);
        return;
    }
    if (trying || threads != rungs[chosen].threads)
        return;
    Rung& rung = rungs[chosen];
    rung.seconds = rung.seconds > 0 ? rung.seconds + newest * (seconds - rung.seconds) : seconds;
    if (chosenSeconds == 0)
        chosenSeconds = rung.seconds;
    const bool slower = rung.seconds > chosenSeconds * drift;
    const bool faster = rung.seconds * drift < chosenSeconds;
    if (!slower && !faster)
        return;
    // The machine or the flock has changed, and the passes before say nothing of it any
    // more: slower passes try fewer threads at once, faster ones more, where there are such
    // counts.
    rung.seconds = seconds;
    chosenSeconds = seconds;
    if (slower ? chosen == 0 : chosen + 1 == rungs.size())
        return;
    nextTryUp = faster;
    (faster ? waitUp : waitDown) = firstWait;
    passesToTry = 0;
}

void ThreadTuner::endTry(double triedMean, bool hopeless)
{
    trying = false;
    const double chosenMean = rungs[chosen].seconds;
    const bool up = tried > chosen;
    rungs[tried].seconds = triedMean;
    const bool move = chosenMean <= 0 ||
                      (up ? worthMore(chosenMean, triedMean) : !worthMore(triedMean, chosenMean));
    int& wait = up ? waitUp : waitDown;
    if (move)
    {
        // Onwards in the same direction soon. A move to fewer threads says that more do
        // not pay now, so trying more waits longer.
        chosen = tried;
        chosenSeconds = triedMean;
        wait = firstWait;
        if (!up)
            waitUp = std::min(2 * waitUp, longestWait);
        nextTryUp = up;
        passesToTry = up ? firstWait : 1;
        return;
    }
    // A try cut short was far off: the next one in that direction waits longer still.
    wait = std::min((hopeless ? 4 : 2) * wait, longestWait);
    // The other direction next, where there is one.
    nextTryUp = !up;
    const bool nextUp = chosen + 1 < rungs.size() && (nextTryUp || chosen == 0);
    passesToTry = nextUp ? waitUp : waitDown;
}

bool ThreadTuner::worthMore(double fewerSeconds, double moreSeconds)
{
    return moreSeconds <= fewerSeconds * (1 - gainPerStep);
}
