#include "bench/busy_machine.hpp"

#if defined(__linux__)
#include <sys/resource.h>
#include <time.h>
#endif

#ifdef BOIDS_HAS_THREADS
namespace
{

std::uint64_t threadNanoseconds()
{
#if defined(__linux__)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
#else
    return 0;
#endif
}

} // namespace
#endif

BusyMachine::BusyMachine() : loopNanoseconds(WorkerPool::cores())
{
#ifdef BOIDS_HAS_THREADS
    for (std::atomic<std::uint64_t>& used : loopNanoseconds)
        loops.emplace_back(
            [this, &used]
            {
                for (std::uint64_t round = 0; !stop.load(std::memory_order_relaxed); ++round)
                {
                    spins.fetch_add(1, std::memory_order_relaxed);
                    if (round % 65536 == 0)
                        used.store(threadNanoseconds(), std::memory_order_relaxed);
                }
                used.store(threadNanoseconds(), std::memory_order_relaxed);
            });
#endif
}

BusyMachine::~BusyMachine()
{
    stop.store(true);
#ifdef BOIDS_HAS_THREADS
    for (std::thread& loop : loops)
        loop.join();
#endif
}

double BusyMachine::cpuSeconds() const
{
    std::uint64_t total = 0;
    for (const std::atomic<std::uint64_t>& used : loopNanoseconds)
        total += used.load(std::memory_order_relaxed);
    return static_cast<double>(total) * 1e-9;
}

double processCpuSeconds()
{
#if defined(__linux__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time)
    { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#else
    return 0;
#endif
}
