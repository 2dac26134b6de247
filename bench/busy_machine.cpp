/*
 * Runs one busy loop per core that WorkerPool::cores() counts and accounts for their CPU time. The
 * constructor forks a separate session of spinning processes or starts threads here, which also
 * serve when that fork fails. Threads publish their CPU time through relaxed atomics; cpuSeconds()
 * sums them, so a caller can subtract them from processCpuSeconds(). The destructor ends whichever
 * loops were started and waits for them.
 */
#include "bench/busy_machine.hpp"

#include <cstdio>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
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

BusyMachine::BusyMachine(Loops where) : loopNanoseconds(WorkerPool::cores())
{
    if (where == Loops::OtherProgram && startOtherProgram())
        return;
    startThreads();
}

void BusyMachine::startThreads()
{
#ifdef BOIDS_HAS_THREADS
    for (std::atomic<std::uint64_t>& used : loopNanoseconds)
        loops.emplace_back(
            [this, &used]
            {
                for (std::uint64_t round = 0; !stop.load(std::memory_order_relaxed); ++round)
                {
                    spins.fetch_add(1, std::memory_order_relaxed);
                    // Asking for the thread's time costs far more than a round, so it happens only
                    // at rounds 0, 65536, 131072 and so on; cpuSeconds() lags by up to that many
                    // rounds.
                    if (round % 65536 == 0)
                        used.store(threadNanoseconds(), std::memory_order_relaxed);
                }
                used.store(threadNanoseconds(), std::memory_order_relaxed);
            });
#endif
}

bool BusyMachine::startOtherProgram()
{
#if defined(__linux__)
    // Made before the fork: the child may not allocate while other threads could hold
    // the allocator's locks.
    std::vector<pid_t> spinners(loopNanoseconds.size(), 0);
    const pid_t child = fork();
    if (child < 0)
    {
        std::perror("busy machine: no other process, so the loops are threads");
        return false;
    }
    if (child > 0)
    {
        leader = child;
        return true;
    }
    // The child has only the thread that forked, so it keeps to calls that are safe there.
    // A session of its own is what a terminal gives a build; it ends when this benchmark
    // does, however that ends.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // While blocked, SIGTERM stays pending for sigwait() instead of ending the leader. The
    // spinners inherit this mask, so SIGKILL has to end them.
    sigprocmask(SIG_BLOCK, &term, nullptr);
    for (pid_t& spinner : spinners)
    {
        spinner = fork();
        if (spinner == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (volatile std::uint64_t round = 0;; round = round + 1)
            {
            }
        }
    }
    int signal = 0;
    sigwait(&term, &signal);
    // A failed fork left -1 here, and kill(-1) would signal every process this user may signal.
    for (const pid_t spinner : spinners)
        if (spinner > 0)
            kill(spinner, SIGKILL);
    for (const pid_t spinner : spinners)
        if (spinner > 0)
            waitpid(spinner, nullptr, 0);
    // _exit() skips the exit handlers and the stdio buffers copied from the benchmark, whose text
    // could otherwise print twice.
    _exit(0);
#else
    return false;
#endif
}

BusyMachine::~BusyMachine()
{
    stop.store(true);
#ifdef BOIDS_HAS_THREADS
    for (std::thread& loop : loops)
        loop.join();
#endif
#if defined(__linux__)
    if (leader > 0)
    {
        // The leader exits only after reaping its spinners, so they are gone once waitpid()
        // returns.
        kill(leader, SIGTERM);
        waitpid(leader, nullptr, 0);
    }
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
