#pragma once

// The order of a round of an update pass on several threads that gives the bits of one
// thread.
//
// Boids are handed out in index order. Boid i reads the new state of each of its earlier
// candidates, and waits until each of them has stepped; it reads its later candidates as
// they were when the round began (the caller's snapshot). That is what the in-order pass on
// one thread reads. Nobody else's state matters to boid i, so it waits for nobody else.
//
// A round ends early after a boid whose step goes further than the boids after it counted
// on when their candidates were found (breakAfter): boids after it are no longer handed
// out, and those waiting give up; the caller puts back the boids after it that stepped
// (stepped(), all below handedOut()) and does them again another way. Every boid up to it
// has stepped by the time the threads return.
//
// A wait spins (tuning::sweep::spinSeconds), as an earlier boid is usually a few
// microseconds away, for longer than the system holds a thread off its core, and then
// blocks (a futex on Linux), so that a thread that waits for one another program holds off
// for long gives its own core away instead of burning it. A shorter spin falls into a convoy:
// once one wait sleeps, every wake-up lies on the chain, and the waits behind it outlast
// their spin too. Where a round has more threads than cores it spins less
// (tuning::sweep::sharedCoreSpinSeconds), since the thread waited for may need this core.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class ThreadedSchedule
{
public:
    /// Starts a round over `count` boids, of which those before `from` have stepped, on
    /// `workers` threads.
    void begin(std::size_t count, std::size_t from, unsigned workers);

    /// The next boid to step, or the count when there is none left to hand out.
    std::size_t take();

    /// Every boid below this one has stepped.
    std::size_t doneBelow() const { return below.load(std::memory_order_acquire); }

    /// Waits until each of boid i's earlier candidates [first, last) has stepped, the
    /// latest first. False if the round ends at or before boid i: it must not step.
    bool waitForEarlier(std::size_t i, const std::uint32_t* first, const std::uint32_t* last);

    /// Boid i has stepped; the threads waiting for it go on.
    void markDone(std::size_t i);

    /// Boid i, handed out, will not step: the round ends at or before it.
    void markSkipped(std::size_t i);

    /// Boid i did not keep: the round ends after it (the lowest such i wins).
    void breakAfter(std::size_t i);

    /// Once the threads have returned: the boids below it keep their steps.
    std::size_t keptBelow() const { return end.load(); }

    /// Once the threads have returned: no boid from this one on was handed out.
    std::size_t handedOut() const { return std::min(next.load(), flags.size()); }

    /// Once the threads have returned: whether boid i stepped in this round.
    bool stepped(std::size_t i) const { return flags[i].load() == (stamp | steppedBit); }

private:
    // A flag holds the stamp of the round in which its boid's turn ended, with steppedBit if
    // it stepped; waitingBit says that a thread sleeps on it.
    static constexpr std::uint32_t steppedBit = 1;
    static constexpr std::uint32_t waitingBit = std::uint32_t{1} << 31;
    static constexpr std::uint32_t stampStep = 2;

    bool over(std::size_t i) const { return end.load(std::memory_order_acquire) <= i; }
    void finish(std::size_t i, std::uint32_t value);
    void waitFor(std::size_t i, std::size_t other);
    // Whether a wait that began spinning at `since` (set at spin 0) has spun long enough to
    // block.
    bool spunOut(unsigned spin, std::chrono::steady_clock::time_point& since) const;

    // How long the round's waits spin before they block (seconds).
    double spinSeconds = 0;

    // On cache lines of their own: every thread takes work from the first and reads the
    // others at every boid, and a line shared by two would bounce between the cores at
    // every change of either.
    alignas(64) std::atomic<std::size_t> next{0};
    alignas(64) std::atomic<std::size_t> below{0};
    alignas(64) std::atomic<std::size_t> end{0};
    // Stamping flags with the round spares clearing them before each one.
    std::vector<std::atomic<std::uint32_t>> flags;
    std::uint32_t stamp = 0;
};
