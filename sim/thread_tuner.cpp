#include "sim/thread_tuner.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>

unsigned ThreadTuner::choose(std::size_t boids, unsigned cores, unsigned (*idle)())
{
    if (boids < minBoids)
        return 1;
    const std::size_t larger = std::max(boids, boidsMeasured);
    const std::size_t smaller = std::min(boids, boidsMeasured);
    if (rungs.empty() || cores != coresMeasured || larger - smaller > larger / 10)
        restart(boids, cores);
    passesSinceUp = std::min(passesSinceUp + 1, tuning::threads::longestWait);
    if (!trying && stalled)
    {
        // One pass far slower than the chosen count's: where no core is idle, the other
        // programs have come, and one thread is tried at once; elsewhere it was held up.
        stalled = false;
        if (idle != nullptr && idle() == 0)
        {
            // The try of one thread is weighed against that pass, not the idle machine's.
            rungs[chosen].seconds = chosenSeconds = stalledSeconds;
            recentCount = 0;
            leaveTakenCores();
        }
    }
    if (!trying)
        lookAtCores(idle);
    if (!trying && --passesToTry <= 0)
    {
        if (nextTryGoesUp() && idle != nullptr && !coresFor(nextUp(), idle()))
        {
            passesToTry = waitUp;
            sawBusy = true;
        }
        else if (nextTryGoesUp())
            startTry(nextUp());
        else if (chosen > 0 && slowed && idle != nullptr && idle() == 0)
            // Passes grown slower on a machine with no core idle: other programs have taken
            // them all, and one thread is tried at once rather than a count at a time.
            leaveTakenCores();
        else if (chosen > 0)
            startTry(chosen - 1);
        else
            passesToTry = tuning::threads::longestWait; // one core: nothing to try
        slowed = false;
    }
    return rungs[trying ? tried : chosen].threads;
}

void ThreadTuner::leaveTakenCores()
{
    // The count left is the one to try first when the cores are idle again, and the tries
    // of more that failed before say nothing of that machine.
    regain = chosen;
    waitUp = tuning::threads::firstWait;
    startTry(0);
}

void ThreadTuner::lookAtCores(unsigned (*idle)())
{
    // Held to fewer threads than it may have, the tuner looks at the cores now and then:
    // when they turn idle after being busy, the try of more that waited for them is made
    // now, unless tries of more have failed since the cores were last busy.
    if (idle == nullptr || chosen + 1 >= rungs.size() || --passesToLook > 0)
        return;
    passesToLook = tuning::threads::coresLookPasses;
    if (!coresFor(nextUp(), idle()))
    {
        sawBusy = true;
        return;
    }
    if (sawBusy && nextTryGoesUp() && passesSinceUp >= waitUp)
    {
        passesToTry = 0;
        sawBusy = false;
    }
}

std::size_t ThreadTuner::nextUp() const
{
    // The count after the chosen one, or the one after that where the last try says so, or
    // the count the taken cores made it leave.
    return std::max(std::min(chosen + (skipRung ? 2 : 1), rungs.size() - 1), regain);
}

bool ThreadTuner::coresFor(std::size_t rung, unsigned idleCores) const
{
    return idleCores >= rungs[rung].threads - rungs[chosen].threads;
}

void ThreadTuner::restart(std::size_t boids, unsigned cores)
{
    // The count chosen so far stays, where the cores allow it; every time is measured anew.
    const unsigned keep = rungs.empty() ? 1 : rungs[chosen].threads;
    const unsigned most = std::max(1u, std::min(cores, tuning::threads::most));
    rungs.clear();
    for (unsigned threads = 1; threads < most; threads *= 2)
        rungs.push_back({threads, 0});
    rungs.push_back({most, 0});
    chosen = 0;
    while (chosen + 1 < rungs.size() && rungs[chosen + 1].threads <= keep)
        ++chosen;
    trying = false;
    skipRung = false;
    passesToTry = tuning::threads::firstWait;
    waitUp = waitDown = tuning::threads::firstWait;
    nextTryUp = true;
    chosenSeconds = 0;
    recentCount = 0;
    slowed = false;
    stalled = false;
    sawBusy = false;
    regain = 0;
    passesToLook = tuning::threads::coresLookPasses;
    passesSinceUp = 0;
    boidsMeasured = boids;
    coresMeasured = cores;
}

void ThreadTuner::startTry(std::size_t rung)
{
    if (rung > chosen)
    {
        passesSinceUp = 0;
        regain = 0;
    }
    trying = true;
    tried = rung;
    triedPasses = 0;
}

void ThreadTuner::measured(unsigned threads, double seconds)
{
    if (rungs.empty())
        return;
    if (trying && threads == rungs[tried].threads)
    {
        triedSample[triedPasses++] = seconds;
        // A try that is plainly not going to win is cut short: on a busy machine, more
        // threads can make a pass many times slower. Two passes must say so, as one may
        // have been held up by another program.
        const double estimate = typical(triedSample, triedPasses);
        const double chosenEstimate = chosenTypical();
        const bool hopeless =
            triedPasses >= 2 &&
            (tried > chosen ? estimate > chosenEstimate
                            : estimate > chosenEstimate * tuning::threads::hopelessFewer);
        if (triedPasses == tuning::threads::passesPerTry || hopeless)
            endTry(estimate, hopeless);
        return;
    }
    if (trying || threads != rungs[chosen].threads)
        return;
    if (chosen > 0 && chosenSeconds > 0 && seconds > chosenSeconds * tuning::threads::stall)
    {
        stalled = true;
        stalledSeconds = seconds;
    }
    Rung& rung = rungs[chosen];
    rung.seconds = rung.seconds > 0
                       ? rung.seconds + tuning::threads::newestWeight * (seconds - rung.seconds)
                       : seconds;
    if (chosenSeconds == 0)
        chosenSeconds = rung.seconds;
    // The middle of the latest passes: one pass that another program held up says
    // nothing.
    recent[recentCount++ % tuning::threads::recentPasses] = seconds;
    if (recentCount < tuning::threads::recentPasses)
        return;
    const double middle = typical(recent, tuning::threads::recentPasses);
    const bool slower = middle > chosenSeconds * tuning::threads::drift;
    const bool faster = middle * tuning::threads::drift < chosenSeconds;
    if (!slower && !faster)
        return;
    // The machine or the flock has changed, and the passes before say nothing of it any
    // more. Slower passes try fewer threads at once. Faster ones wait for the next try of
    // more: on a busy machine the passes' times swing both ways, and tries of more threads
    // there cost the most.
    rung.seconds = middle;
    chosenSeconds = middle;
    recentCount = 0;
    if (faster || chosen == 0)
        return;
    slowed = true;
    nextTryUp = false;
    waitDown = tuning::threads::firstWait;
    passesToTry = 0;
}

double ThreadTuner::typical(const double* samples, int count)
{
    // The middle pass, and of an even count the shorter of the middle two, as a pass is
    // only ever held up: one held-up pass of three says nothing, two do.
    if (count <= 0)
        return 0;
    double sorted[std::max(tuning::threads::passesPerTry, tuning::threads::recentPasses)] = {};
    for (int k = 0; k < count; ++k)
    {
        int at = k;
        for (; at > 0 && sorted[at - 1] > samples[k]; --at)
            sorted[at] = sorted[at - 1];
        sorted[at] = samples[k];
    }
    return sorted[(count - 1) / 2];
}

double ThreadTuner::chosenTypical() const
{
    return recentCount >= tuning::threads::recentPasses
               ? typical(recent, tuning::threads::recentPasses)
               : rungs[chosen].seconds;
}

void ThreadTuner::endTry(double triedMean, bool hopeless)
{
    trying = false;
    const double chosenMean = chosenTypical();
    const bool up = tried > chosen;
    const std::size_t steps = up ? tried - chosen : chosen - tried;
    rungs[tried].seconds = triedMean;
    const bool move = chosenMean <= 0 || (up ? worthMore(chosenMean, triedMean, steps)
                                             : !worthMore(triedMean, chosenMean, steps));
    // Two threads may gain little where four gain much: a try of the next count up that
    // was faster, but not by enough, is followed by a try of the count after it. One that
    // was plainly slower, as on a busy machine, is not.
    if (up)
        skipRung = !move && !hopeless && steps == 1 && tried + 1 < rungs.size();
    int& wait = up ? waitUp : waitDown;
    if (move)
    {
        // Onwards in the same direction soon. A move to fewer threads says that more do
        // not pay now, so trying more waits longer.
        chosen = tried;
        chosenSeconds = triedMean;
        recentCount = 0;
        wait = tuning::threads::firstWait;
        if (!up)
            waitUp = std::min(2 * waitUp, tuning::threads::longestWait);
        nextTryUp = up;
        passesToTry = up ? tuning::threads::firstWait : 1;
        return;
    }
    // A try cut short was far off: the next one in that direction waits longer still.
    wait = std::min((hopeless ? 4 : 2) * wait, tuning::threads::longestWait);
    // The other direction next, where there is one.
    nextTryUp = !up;
    passesToTry = nextTryGoesUp() ? waitUp : waitDown;
}

bool ThreadTuner::nextTryGoesUp() const
{
    // Up where the direction says so or there is no way down, and there is a way up.
    return chosen + 1 < rungs.size() && (nextTryUp || chosen == 0);
}

bool ThreadTuner::worthMore(double fewerSeconds, double moreSeconds, std::size_t steps)
{
    return moreSeconds <=
           fewerSeconds * std::pow(1 - tuning::threads::gainPerStep, static_cast<double>(steps));
}
