#pragma once

#include "sim/threads/threads_available.hpp"

#include <cstdint>
#include <functional>
#include <vector>

#ifdef BOIDS_HAS_THREADS
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

/// Helper threads that run one job together with the calling thread, then block (they do
/// not spin) until the next job. Started once and kept, so that a job costs no thread
/// creation.
class WorkerPool
{
public:
    /// Starts up to `helpers` threads (none where there are no threads), as many as the
    /// system grants.
    explicit WorkerPool(unsigned helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Runs job(t) for t = 1 .. count - 1 on as many helpers and job(0) on the calling
    /// thread; returns when every one of them has returned. At most helpers() + 1 threads
    /// take part; the other helpers go on sleeping.
    void run(const std::function<void(unsigned)>& job, unsigned count);

    /// Starts more threads, up to `helpers` in all, between jobs: false where the system
    /// refused one (a process limit, no memory for its stack). Those started stay, and the
    /// jobs run on them and the calling thread with the same results.
    bool grow(unsigned helpers);

    /// How many helper threads there are.
    unsigned helpers() const;

    /// The cores this process may use (usableCores), looked up again every few seconds; 1
    /// where there are no threads.
    static unsigned cores();

    /// Lets another thread have the core while this one waits.
    static void pause();

    /// Tells the core that this thread is spinning on a value another one will change.
    static void relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }

private:
#ifdef BOIDS_HAS_THREADS
    void serve(unsigned worker, std::condition_variable& wake, std::uint64_t seen);

    std::vector<std::thread> threads;
    std::mutex mutex;
    // One for each helper, so that a job wakes only the helpers it runs on: a pool grown
    // for a try of many threads would otherwise wake them all for every job after it.
    std::deque<std::condition_variable> wakes;
    std::condition_variable finished;
    const std::function<void(unsigned)>* current = nullptr;
    std::uint64_t generation = 0;
    unsigned running = 0;
    unsigned active = 0;
    bool stopping = false;
#endif
};
