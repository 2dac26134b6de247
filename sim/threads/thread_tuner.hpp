#pragma once

// The automatic number of threads for the update pass, chosen from the passes' own measured
// times, since threads can make a pass slower on a busy machine or for a small flock. How it
// walks its ladder of counts is told in docs/design.md; its values are tuning::threads. The
// choice never changes a result: every count gives the same bits.

#include "sim/tuning.hpp"

#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

class ThreadTuner
{
public:
    /// How many cores have nothing to run at this moment.
    using IdleCores = std::function<unsigned()>;

    /// A tuner that walks `ladder`, which must rise from one thread (`most` and the usable
    /// cores cut it as they cut tuning::threads::ladder), and asks `idleCores` how many cores
    /// are idle: with none, a try of more threads waits for its next turn, as more threads
    /// could only wait for cores, and passes grown slower go to one thread at once. Without
    /// `idleCores` it goes by the passes' times alone.
    explicit ThreadTuner(IdleCores idleCores = {},
                         std::vector<unsigned> ladder = {std::begin(tuning::threads::ladder),
                                                         std::end(tuning::threads::ladder)});

    /// The count for the next pass over `boids` boids, with `cores` cores usable.
    unsigned choose(std::size_t boids, unsigned cores);

    /// The pass just run on `threads` threads took `seconds`; every pass they took part in
    /// is told here, and one they took no part in to declined(). Its `mix`, below `mixes`,
    /// says what work it did (UpdatePass: which sources stepped its boids), and a count's
    /// time of one mix is weighed only against another count's of the same mix: a pass the
    /// lists served and one the grid served measure different work.
    void measured(unsigned threads, std::size_t mix, double seconds);

    /// The pass just run on `threads` threads, of `mix`, ran on one alone in `seconds`: its
    /// sources declined the threads, as the bounded grid does while a long frame keeps its
    /// search wide. On the chosen count it is what the count gives, and is timed as its
    /// pass, so that a try of more threads that the sources take is weighed against it. A
    /// try meets such passes at any count, and tells nothing by them: one that meets
    /// passesPerTry of them ends, telling neither way, since the chosen count may be taken
    /// where the tried one is not.
    void declined(unsigned threads, std::size_t mix, double seconds);

    /// How many mixes of sources a pass may have (UpdatePass: a bit for each source).
    static constexpr std::size_t sourceMixes = 32;

    /// How many mixes of pass the tuner tells apart: of sources, and of the frame's length.
    static constexpr std::size_t mixes = sourceMixes * tuning::threads::frameLengths;

    /// The mix of a pass that `sources` (below sourceMixes) served over a frame of
    /// `frameSeconds`. A pass of a long frame does more work than one of a short frame, on
    /// any count (tuning::threads::longFrame): weighed against each other, the passes after
    /// a stall would look like a machine grown busy.
    static std::size_t mixOf(std::size_t sources, double frameSeconds);

    /// Flocks smaller than this never get threads: measured, the gain is then below what a
    /// core is worth, and on a busy machine a helper taken off its core costs many passes.
    static constexpr std::size_t minBoids = tuning::threads::minBoids;

private:
    // What the next pass runs on. Holding: the chosen count, whose passes are watched; when
    // the schedule's wait runs out, or the watch or the cores say so, a try starts. Trying:
    // another count, until passesPerTry of its passes are of one mix or declined the
    // threads, or longestTry passes of any mix came; the try ends holding whichever of the
    // two was worth it by their passes of one mix, or the chosen count as it was where the
    // try met no mix the chosen count was timed on, none often enough, or where passesPerTry
    // of its passes declined the threads first. The transitions are startTry, endTry,
    // leaveTakenCores and restart, and nothing else changes the state.
    enum class State
    {
        holding,
        trying,
    };

    struct Rung
    {
        unsigned threads;
        // The mean pass time measured at this count, of each mix of pass; 0 while unmeasured.
        double seconds[mixes];
    };

    // The try under way, its passes' times by mix.
    struct Try
    {
        std::size_t rung = 0;
        int counts[mixes] = {};
        // Its passes of every mix.
        int passes = 0;
        double samples[mixes][tuning::threads::passesPerTry] = {};
        // Its passes whose sources declined the threads.
        int declined = 0;
    };

    // When the next try comes, and which way it goes.
    struct Schedule
    {
        // Passes on the chosen count until the next try, and each direction's wait.
        int passesToTry = 0;
        int waitUp = 0;
        int waitDown = 0;
        bool nextUp = true;
        // Whether the next try up skips to twice the count after the chosen one.
        bool skipRung = false;
    };

    // What the chosen count's passes have said since it was chosen, of each mix apart.
    struct ChosenWatch
    {
        // Its pass time when it was chosen, and its latest passes.
        double seconds[mixes] = {};
        double recent[mixes][tuning::threads::recentPasses] = {};
        int recentCount[mixes] = {};
        // The passes its time of each mix rests on: a try is weighed only by a mix timed on
        // two at least, as one may have been held up.
        int timed[mixes] = {};
        // Its passes grew slower: the next try is one of fewer threads.
        bool slowed = false;
        // One pass was far slower than its mix's time.
        bool stalled = false;
        std::size_t stalledMix = 0;
        double stalledSeconds = 0;
    };

    // What the cores have said.
    struct CoresWatch
    {
        // They were seen busy since the last try of more threads.
        bool sawBusy = false;
        int passesToLook = 0;
        int passesSinceUp = 0;
        // The rung their being taken made the tuner leave, to try first when they are idle.
        std::size_t regain = 0;
    };

    void restart(std::size_t boids, unsigned usable);
    void startTry(std::size_t rung);
    // `mix` is the mix of pass the try is weighed by, or `mixes` where none of its passes
    // is of a mix the chosen count has a time of.
    void endTry(std::size_t mix, bool hopeless);
    void leaveTakenCores();

    void afterStall();
    void lookAtCores();
    void onScheduledTry();
    void measuredTry(std::size_t mix, double seconds);
    void measuredChosen(std::size_t mix, double seconds);

    // The rung the next try of more threads goes to.
    std::size_t nextUp() const;
    // Whether `idle` idle cores can take the threads `rung` adds to the chosen count's.
    bool coresFor(std::size_t rung, unsigned idle) const;
    bool nextTryGoesUp() const;
    // Whether the threads of rung `more` are worth having instead of those of rung `fewer`,
    // by their pass times.
    bool worthMore(std::size_t fewer, double fewerSeconds, std::size_t more,
                   double moreSeconds) const;
    // How many doublings of the threads lead from rung `fewer` to rung `more`.
    double doublings(std::size_t fewer, std::size_t more) const;
    // A typical pass time of `count` passes, and the chosen count's of `mix`; 0 where
    // there are none.
    static double typical(const double* samples, int count);
    double chosenTypical(std::size_t mix) const;
    // The mix the try is weighed by: of those the chosen count has a time of, the one the
    // try ran most passes of; `mixes` where there is none.
    std::size_t weighedMix() const;

    IdleCores idleCores;
    std::vector<unsigned> ladder;

    State state = State::holding;
    std::vector<Rung> rungs;
    std::size_t chosen = 0;
    Try attempt;
    Schedule schedule;
    ChosenWatch chosenWatch;
    CoresWatch coreWatch;
    std::size_t boidsMeasured = 0;
    unsigned coresMeasured = 0;
};
