/*
 * Shares one job at a time between the calling thread and helpers that are kept asleep between
 * jobs. A run publishes the job and a new generation number under the mutex, wakes the helpers it
 * counts in, works as worker 0 and then blocks until the last helper has counted itself out. Each
 * helper loops in serve, telling a new job from one it has done by the generation it last saw.
 * Without threads, the job runs on the caller alone.
 */
#include "sim/threads/worker_pool.hpp"

#include "sim/faults.hpp"
#include "sim/threads/usable_cores.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#ifdef BOIDS_HAS_THREADS

WorkerPool::WorkerPool(unsigned helpers)
{
    grow(helpers);
}

bool WorkerPool::grow(unsigned helpers)
{
    try
    {
        threads.reserve(helpers);
        // A new thread waits for the next job, not the last one.
        for (auto t = static_cast<unsigned>(threads.size()) + 1; t <= helpers; ++t)
        {
            if (faults::threadRefused())
                return false;
            // A refused thread leaves its wake behind for the next one asked for.
            if (wakes.size() < t)
                wakes.emplace_back();
            // The helper keeps this reference for life: a deque's emplace_back moves no element,
            // so later growth leaves it valid.
            std::condition_variable& wake = wakes[t - 1];
            // The caller copies the generation: a helper reading it itself might start after the
            // next run raised it, sleep through that job and leave run waiting for ever.
            threads.emplace_back([this, t, &wake, seen = generation] { serve(t, wake, seen); });
        }
    }
    catch (const std::system_error&)
    {
        return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

WorkerPool::~WorkerPool()
{
    {
        // Set under the lock, or a helper between its check and its sleep would miss the wake-up
        // and join would hang.
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    for (std::condition_variable& wake : wakes)
        wake.notify_one();
    for (std::thread& thread : threads)
        thread.join();
}

void WorkerPool::run(const std::function<void(unsigned)>& job, unsigned count)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        current = &job;
        // With 7 helpers, a count of 4 gives min(4, 8) - 1 = 3: helpers 1 to 3 take part. The
        // count must be at least 1, as the subtraction is unsigned.
        active = std::min(count, helpers() + 1) - 1;
        running = active;
        ++generation;
    }
    for (unsigned t = 0; t < active; ++t)
        wakes[t].notify_one();
    job(0);
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return running == 0; });
    current = nullptr;
}

unsigned WorkerPool::helpers() const
{
    return static_cast<unsigned>(threads.size());
}

unsigned WorkerPool::cores()
{
    // Looked up again now and then, as a container's limits may change while the program
    // runs; every pass asks.
    using Clock = std::chrono::steady_clock;
    static std::mutex lookUp;
    static Clock::time_point lookedUp;
    static unsigned known = 0;
    const std::lock_guard<std::mutex> lock(lookUp);
    const Clock::time_point now = Clock::now();
    // 0 means not yet looked up, since usableCores gives at least 1.
    if (known == 0 ||
        now - lookedUp > std::chrono::duration<double>(tuning::threads::coresLookUpSeconds))
    {
        known = usableCores();
        lookedUp = now;
    }
    return known;
}

void WorkerPool::pause()
{
    std::this_thread::yield();
}

void WorkerPool::serve(unsigned worker, std::condition_variable& wake, std::uint64_t seen)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // A helper beyond the job's count sleeps through it.
        wake.wait(lock, [&] { return stopping || (generation != seen && worker <= active); });
        if (stopping)
            return;
        // Jumps over jobs slept through: from 5 straight to 8, say.
        seen = generation;
        // Stays valid unlocked, as run cannot return before this helper lowers the running count.
        const std::function<void(unsigned)>& job = *current;
        lock.unlock();
        job(worker);
        lock.lock();
        if (--running == 0)
            finished.notify_one();
    }
}

#else

WorkerPool::WorkerPool(unsigned) {}

bool WorkerPool::grow(unsigned)
{
    return false;
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::run(const std::function<void(unsigned)>& job, unsigned)
{
    job(0);
}

unsigned WorkerPool::helpers() const
{
    return 0;
}

unsigned WorkerPool::cores()
{
    return 1;
}

void WorkerPool::pause() {}

#endif
