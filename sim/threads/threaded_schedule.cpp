#include "sim/threads/threaded_schedule.hpp"

#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <chrono>
#include <climits>
#include <thread>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a flag must be a plain 32-bit word to sleep on");

// Sleeps while `word` holds `value`; may return early, and the caller looks again.
void sleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
            nullptr, 0);
#else
    (void)word;
    (void)value;
    WorkerPool::pause();
#endif
}

// Wakes every thread sleeping on `word`.
void wakeAll(std::atomic<std::uint32_t>& word)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
#else
    (void)word;
#endif
}

} // namespace

void ThreadedSchedule::begin(std::size_t count, std::size_t from, unsigned workers)
{
    // Where the round has more threads than cores, a thread waited for may need this one's
    // core, and a long spin holds it off.
    spinSeconds = workers <= WorkerPool::cores() ? tuning::sweep::spinSeconds
                                                 : tuning::sweep::sharedCoreSpinSeconds;
    if (flags.size() != count)
    {
        flags = std::vector<std::atomic<std::uint32_t>>(count);
        stamp = 0;
    }
    stamp += stampStep;
    if ((stamp & waitingBit) != 0)
    {
        for (std::atomic<std::uint32_t>& flag : flags)
            flag.store(0);
        stamp = stampStep;
    }
    next.store(from);
    below.store(from);
    end.store(count);
}

std::size_t ThreadedSchedule::take()
{
    const std::size_t count = flags.size();
    const std::size_t i = next.fetch_add(1);
    if (i >= count)
        return count;
    if (over(i))
    {
        markSkipped(i);
        return count;
    }
    return i;
}

bool ThreadedSchedule::waitForEarlier(std::size_t i, const std::uint32_t* first,
                                      const std::uint32_t* last)
{
    for (const std::uint32_t* hit = last; hit != first;)
    {
        const std::uint32_t other = *--hit;
        if (other < doneBelow())
            break;
        waitFor(i, other);
        if (over(i))
            return false;
    }
    return !over(i);
}

void ThreadedSchedule::waitFor(std::size_t i, std::size_t other)
{
    std::atomic<std::uint32_t>& flag = flags[other];
    std::chrono::steady_clock::time_point since;
    for (unsigned spin = 0;; ++spin)
    {
        std::uint32_t seen = flag.load(std::memory_order_acquire);
        if ((seen & ~(waitingBit | steppedBit)) == stamp || over(i))
            return;
        if (!spunOut(spin, since))
        {
            WorkerPool::relax();
            continue;
        }
        // Says that a thread sleeps here before it does, so that the boid's end of turn,
        // which swaps the flag, sees it and wakes it.
        if ((seen & waitingBit) == 0 &&
            !flag.compare_exchange_weak(seen, seen | waitingBit, std::memory_order_acquire))
            continue;
        sleepWhile(flag, seen | waitingBit);
    }
}

bool ThreadedSchedule::spunOut(unsigned spin, std::chrono::steady_clock::time_point& since) const
{
    // By the clock, not by a count: a spin's pause takes from one cycle to a hundred and
    // more, by the processor. The clock is read every few dozen spins, and the core offered
    // to any other thread that waits for it: where there are more threads than cores, the
    // boid waited for may be on this one.
    constexpr unsigned spinsPerLook = 64;
    if (spin % spinsPerLook != 0)
        return false;
    if (spin > 0)
        std::this_thread::yield();
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (spin == 0)
    {
        since = now;
        return false;
    }
    return std::chrono::duration<double>(now - since).count() >= spinSeconds;
}

void ThreadedSchedule::markDone(std::size_t i)
{
    finish(i, stamp | steppedBit);
    // Moves the mark past every boid done in a row from it, so that waits for boids far
    // behind need not look at them one by one.
    std::size_t mark = below.load(std::memory_order_acquire);
    const std::size_t count = flags.size();
    while (mark < count && flags[mark].load(std::memory_order_acquire) == (stamp | steppedBit))
    {
        if (below.compare_exchange_weak(mark, mark + 1, std::memory_order_acq_rel))
            ++mark;
    }
}

void ThreadedSchedule::markSkipped(std::size_t i)
{
    finish(i, stamp);
}

void ThreadedSchedule::finish(std::size_t i, std::uint32_t value)
{
    if ((flags[i].exchange(value, std::memory_order_acq_rel) & waitingBit) != 0)
        wakeAll(flags[i]);
}

void ThreadedSchedule::breakAfter(std::size_t i)
{
    // The lowest index wins: everything after it is done again.
    std::size_t current = end.load();
    while (i + 1 < current && !end.compare_exchange_weak(current, i + 1))
    {
    }
}
