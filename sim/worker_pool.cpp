/*
 * Runs one job on the calling thread and a fixed set of helper threads at once. The helpers sleep
 * between jobs: a generation counter, changed under the mutex, tells them of a new one, and a
 * count of those still running tells the caller when to return. Without BOIDS_HAS_THREADS the
 * caller does the job alone.
 */
#include "sim/worker_pool.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

#ifdef BOIDS_HAS_THREADS

WorkerPool::WorkerPool(unsigned helpers)
{
    threads.reserve(helpers);
    // Numbered from 1, as run() itself is worker 0: 3 helpers give workers 0 to 3.
    for (unsigned t = 1; t <= helpers; ++t)
        threads.emplace_back([this, t] { serve(t); });
}

WorkerPool::~WorkerPool()
{
    {
        // Set under the lock, or a helper between its test and its sleep could miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

void WorkerPool::run(const std::function<void(unsigned)>& job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Only a pointer to the caller's function, so run() must wait for the last helper.
        current = &job;
        running = helpers();
        ++generation;
    }
    wake.notify_all();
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
#if defined(__linux__)
    // The cores this process may run on, which a container or taskset may make fewer
    // than the machine's: spinning helpers on too few cores would wait on each other.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void WorkerPool::pause()
{
    std::this_thread::yield();
}

void WorkerPool::serve(unsigned worker)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // A helper not yet waiting at the notify still sees the new generation, and none takes one
        // job twice.
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping)
            return;
        seen = generation;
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

WorkerPool::~WorkerPool() = default;

void WorkerPool::run(const std::function<void(unsigned)>& job)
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
