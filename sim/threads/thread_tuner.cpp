#include "sim/threads/thread_tuner.hpp"

#include "sim/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace tuning::threads;

namespace
{
// The passes a count's time of a mix must rest on before a try is weighed by it.
constexpr int leastTimed = 2;
} // namespace

ThreadTuner::ThreadTuner(IdleCores idleCores_, std::vector<unsigned> ladder_)
    : idleCores(std::move(idleCores_)), ladder(std::move(ladder_))
{
}

unsigned ThreadTuner::choose(std::size_t boids, unsigned cores)
{
    if (boids < minBoids)
        return 1;
    const std::size_t larger = std::max(boids, boidsMeasured);
    const std::size_t smaller = std::min(boids, boidsMeasured);
    if (rungs.empty() || cores != coresMeasured ||
        static_cast<double>(larger - smaller) > flockChange * static_cast<double>(larger))
        restart(boids, cores);
    coreWatch.passesSinceUp = std::min(coreWatch.passesSinceUp + 1, longestWait);
    if (state == State::holding && chosenWatch.stalled)
        afterStall();
    if (state == State::holding)
        lookAtCores();
    if (state == State::holding && --schedule.passesToTry <= 0)
        onScheduledTry();
    return rungs[state == State::trying ? attempt.rung : chosen].threads;
}

void ThreadTuner::measured(unsigned threads, std::size_t mix, double seconds)
{
    if (rungs.empty() || mix >= mixes)
        return;
    if (state == State::trying && threads == rungs[attempt.rung].threads)
        measuredTry(mix, seconds);
    else if (state == State::holding && threads == rungs[chosen].threads)
        measuredChosen(mix, seconds);
}

void ThreadTuner::declined(unsigned threads, std::size_t mix, double seconds)
{
    if (rungs.empty() || mix >= mixes)
        return;
    if (state == State::trying && threads == rungs[attempt.rung].threads)
    {
        if (++attempt.declined >= passesPerTry)
            endTry(mixes, false);
    }
    else if (state == State::holding && threads == rungs[chosen].threads)
        measuredChosen(mix, seconds);
}

std::size_t ThreadTuner::mixOf(std::size_t sources, double frameSeconds)
{
    std::size_t length = 0;
    for (double from = longFrame; length + 1 < frameLengths && frameSeconds >= from; from *= 2)
        ++length;
    return length * sourceMixes + sources;
}

// Transitions ---------------------------------------------------------------------------------

void ThreadTuner::restart(std::size_t boids, unsigned usable)
{
    // The count chosen so far stays, where the cores allow it; every time is measured anew.
    const unsigned keep = rungs.empty() ? 1 : rungs[chosen].threads;
    const unsigned top = std::max(1u, std::min(usable, most));
    rungs.clear();
    for (const unsigned threads : ladder)
        if (threads < top)
            rungs.push_back({threads, {}});
    rungs.push_back({top, {}});
    chosen = 0;
    while (chosen + 1 < rungs.size() && rungs[chosen + 1].threads <= keep)
        ++chosen;
    state = State::holding;
    schedule = {};
    schedule.passesToTry = schedule.waitUp = schedule.waitDown = firstWait;
    chosenWatch = {};
    coreWatch = {};
    coreWatch.passesToLook = coresLookPasses;
    boidsMeasured = boids;
    coresMeasured = usable;
}

void ThreadTuner::startTry(std::size_t rung)
{
    if (rung > chosen)
    {
        coreWatch.passesSinceUp = 0;
        coreWatch.regain = 0;
    }
    state = State::trying;
    attempt = {};
    attempt.rung = rung;
}

void ThreadTuner::endTry(std::size_t mix, bool hopeless)
{
    state = State::holding;
    const std::size_t tried = attempt.rung;
    const bool up = tried > chosen;
    for (std::size_t k = 0; k < mixes; ++k)
        if (attempt.counts[k] > 0)
            rungs[tried].seconds[k] = typical(attempt.samples[k], attempt.counts[k]);
    // A try whose sources declined the tried count's threads tells neither way, but a count
    // they decline is no gain while the frames stay as long: it fails as a slower one does.
    const bool declined = mix == mixes && attempt.declined >= passesPerTry;
    if (mix == mixes && !declined)
    {
        // No pass of the try did work the chosen count was timed on: it tells neither way,
        // and the next try comes after the same wait.
        schedule.passesToTry = nextTryGoesUp() ? schedule.waitUp : schedule.waitDown;
        return;
    }
    bool move = false;
    if (!declined)
    {
        const double triedTime = rungs[tried].seconds[mix];
        const double chosenTime = chosenTypical(mix);
        move = up ? worthMore(chosen, chosenTime, tried, triedTime)
                  : !worthMore(tried, triedTime, chosen, chosenTime);
        // Two threads may gain little where four gain much: a try of the next count up
        // that was faster, but not by enough, is followed by a try of the first count at
        // least twice it. One that was plainly slower, as on a busy machine, is not.
        if (up)
            schedule.skipRung =
                !move && !hopeless && tried == chosen + 1 && tried + 1 < rungs.size();
    }
    int& wait = up ? schedule.waitUp : schedule.waitDown;
    if (move)
    {
        // Its times are the try's, and the mixes of pass the try did not meet are measured
        // anew.
        chosen = tried;
        for (std::size_t k = 0; k < mixes; ++k)
        {
            if (attempt.counts[k] == 0)
                rungs[chosen].seconds[k] = 0;
            chosenWatch.seconds[k] = rungs[chosen].seconds[k];
            chosenWatch.recentCount[k] = 0;
            chosenWatch.timed[k] = attempt.counts[k];
        }
        // Onwards in the same direction soon. After a move to fewer threads the next try up
        // is of the count left, and the tries of more that failed were tries from it: they
        // say nothing of the way back. Grown as they were, a walk down that the passes of a
        // recovery misled stayed down for hundreds of passes.
        wait = firstWait;
        if (!up)
            schedule.waitUp = firstWait;
        schedule.nextUp = up;
        schedule.passesToTry = up ? firstWait : 1;
        return;
    }
    // A try cut short was far off: the next one in that direction waits longer still.
    wait = std::min(waitGrowth * (hopeless ? cutShortGrowth : 1) * wait, longestWait);
    // The other direction next, where there is one.
    schedule.nextUp = !up;
    schedule.passesToTry = nextTryGoesUp() ? schedule.waitUp : schedule.waitDown;
}

void ThreadTuner::leaveTakenCores()
{
    // The count left is the one to try first when the cores are idle again, and the tries
    // of more that failed before say nothing of that machine.
    coreWatch.regain = chosen;
    schedule.waitUp = firstWait;
    startTry(0);
}

// While holding ---------------------------------------------------------------------------------

void ThreadTuner::afterStall()
{
    // One pass far slower than the chosen count's: where no core is idle, the other
    // programs have come, and one thread is tried at once; elsewhere it was held up.
    chosenWatch.stalled = false;
    if (!idleCores || idleCores() != 0)
        return;
    // The try of one thread is weighed against that pass, not the idle machine's, whose
    // times of the other mixes say nothing of the machine now.
    for (std::size_t k = 0; k < mixes; ++k)
    {
        rungs[chosen].seconds[k] = chosenWatch.seconds[k] =
            k == chosenWatch.stalledMix ? chosenWatch.stalledSeconds : 0;
        chosenWatch.recentCount[k] = 0;
        // The stalled pass is the machine as it is now: weighed as it stands.
        chosenWatch.timed[k] = k == chosenWatch.stalledMix ? leastTimed : 0;
    }
    leaveTakenCores();
}

void ThreadTuner::lookAtCores()
{
    // Held to fewer threads than it may have, the tuner looks at the cores now and then:
    // when they turn idle after being busy, the try of more that waited for them is made
    // now, unless tries of more have failed since the cores were last busy.
    if (!idleCores || chosen + 1 >= rungs.size() || --coreWatch.passesToLook > 0)
        return;
    coreWatch.passesToLook = coresLookPasses;
    if (!coresFor(nextUp(), idleCores()))
    {
        coreWatch.sawBusy = true;
        return;
    }
    if (coreWatch.sawBusy && nextTryGoesUp() && coreWatch.passesSinceUp >= schedule.waitUp)
    {
        schedule.passesToTry = 0;
        coreWatch.sawBusy = false;
    }
}

void ThreadTuner::onScheduledTry()
{
    if (nextTryGoesUp() && idleCores && !coresFor(nextUp(), idleCores()))
    {
        schedule.passesToTry = schedule.waitUp;
        coreWatch.sawBusy = true;
    }
    else if (nextTryGoesUp())
        startTry(nextUp());
    else if (chosen > 0 && chosenWatch.slowed && idleCores && idleCores() == 0)
        // Passes grown slower on a machine with no core idle: other programs have taken
        // them all, and one thread is tried at once rather than a count at a time.
        leaveTakenCores();
    else if (chosen > 0)
        startTry(chosen - 1);
    else
        schedule.passesToTry = longestWait; // one core: nothing to try
    chosenWatch.slowed = false;
}

void ThreadTuner::measuredTry(std::size_t mix, double seconds)
{
    // A try ends with passesPerTry passes of one mix, so that it is weighed by as many
    // passes as it would be were all of one mix: passes of several mixes make it longer.
    int& count = attempt.counts[mix];
    attempt.samples[mix][count++] = seconds;
    ++attempt.passes;
    // A try that is plainly not going to win is cut short: on a busy machine, more threads
    // can make a pass many times slower. More than one pass of a mix must say so, as one
    // may have been held up by another program.
    const double estimate = typical(attempt.samples[mix], count);
    const double chosenEstimate = chosenTypical(mix);
    const bool hopeless = chosenEstimate > 0 && count >= hopelessAfter &&
                          (attempt.rung > chosen ? estimate > chosenEstimate
                                                 : estimate > chosenEstimate * hopelessFewer);
    if (count == passesPerTry || hopeless)
        endTry(hopeless ? mix : weighedMix(), hopeless);
    else if (attempt.passes >= longestTry)
        // No mix came often enough to weigh the try by: it tells neither way.
        endTry(mixes, false);
}

void ThreadTuner::measuredChosen(std::size_t mix, double seconds)
{
    double& chosenSeconds = chosenWatch.seconds[mix];
    if (chosen > 0 && chosenSeconds > 0 && seconds > chosenSeconds * stall)
    {
        chosenWatch.stalled = true;
        chosenWatch.stalledMix = mix;
        chosenWatch.stalledSeconds = seconds;
    }
    double& mean = rungs[chosen].seconds[mix];
    mean = mean > 0 ? mean + newestWeight * (seconds - mean) : seconds;
    chosenWatch.timed[mix] = std::min(chosenWatch.timed[mix] + 1, leastTimed);
    if (chosenSeconds == 0)
        chosenSeconds = mean;
    // The middle of the latest passes: one pass that another program held up says
    // nothing.
    int& recentCount = chosenWatch.recentCount[mix];
    chosenWatch.recent[mix][recentCount++ % recentPasses] = seconds;
    if (recentCount < recentPasses)
        return;
    const double middle = typical(chosenWatch.recent[mix], recentPasses);
    const bool slower = middle > chosenSeconds * drift;
    const bool faster = middle * drift < chosenSeconds;
    if (!slower && !faster)
        return;
    // The machine or the flock has changed, and the passes before say nothing of it any
    // more. Slower passes try fewer threads at once. Faster ones wait for the next try of
    // more: on a busy machine the passes' times swing both ways, and tries of more threads
    // there cost the most.
    mean = middle;
    chosenSeconds = middle;
    recentCount = 0;
    if (faster || chosen == 0)
        return;
    chosenWatch.slowed = true;
    schedule.nextUp = false;
    schedule.waitDown = firstWait;
    schedule.passesToTry = 0;
}

// Questions -----------------------------------------------------------------------------------

std::size_t ThreadTuner::nextUp() const
{
    // The count after the chosen one, or the first of twice that where the last try says so
    // (the top where none is), or the count the taken cores made it leave.
    const std::size_t after = std::min(chosen + 1, rungs.size() - 1);
    std::size_t up = after;
    while (schedule.skipRung && up + 1 < rungs.size() &&
           rungs[up].threads < 2 * rungs[after].threads)
        ++up;
    return std::max(up, coreWatch.regain);
}

bool ThreadTuner::coresFor(std::size_t rung, unsigned idle) const
{
    return idle >= rungs[rung].threads - rungs[chosen].threads;
}

bool ThreadTuner::nextTryGoesUp() const
{
    // Up where the direction says so or there is no way down, and there is a way up.
    return chosen + 1 < rungs.size() && (schedule.nextUp || chosen == 0);
}

bool ThreadTuner::worthMore(std::size_t fewer, double fewerSeconds, std::size_t more,
                            double moreSeconds) const
{
    // The gain asked for grows with the share of a doubling the move makes, so that rungs
    // between the doublings ask for no more than the doubling they make up.
    return moreSeconds <= fewerSeconds * std::pow(1 - gainPerDoubling, doublings(fewer, more));
}

double ThreadTuner::doublings(std::size_t fewer, std::size_t more) const
{
    return std::log2(static_cast<double>(rungs[more].threads) / rungs[fewer].threads);
}

double ThreadTuner::typical(const double* samples, int count)
{
    // The middle pass, and of an even count the shorter of the middle two, as a pass is
    // only ever held up: one held-up pass of three says nothing, two do.
    if (count <= 0)
        return 0;
    double sorted[std::max(passesPerTry, recentPasses)] = {};
    for (int k = 0; k < count; ++k)
    {
        int at = k;
        for (; at > 0 && sorted[at - 1] > samples[k]; --at)
            sorted[at] = sorted[at - 1];
        sorted[at] = samples[k];
    }
    return sorted[(count - 1) / 2];
}

double ThreadTuner::chosenTypical(std::size_t mix) const
{
    if (chosenWatch.timed[mix] < leastTimed)
        return 0;
    const int recent = std::min(chosenWatch.recentCount[mix], recentPasses);
    const double time = rungs[chosen].seconds[mix];
    if (recent == 0)
        return time;
    // Fewer passes than make a middle: the shorter of theirs and the count's time, as a pass
    // is only ever held up. The count's time of a mix first met on it is the mean of those
    // few passes, and one dear pass among them made a try of fewer threads look as fast.
    const double latest = typical(chosenWatch.recent[mix], recent);
    return recent >= recentPasses || time == 0 ? latest : std::min(latest, time);
}

std::size_t ThreadTuner::weighedMix() const
{
    std::size_t weighed = mixes;
    for (std::size_t k = 0; k < mixes; ++k)
        if (attempt.counts[k] > 0 && chosenTypical(k) > 0 &&
            (weighed == mixes || attempt.counts[k] > attempt.counts[weighed]))
            weighed = k;
    return weighed;
}
