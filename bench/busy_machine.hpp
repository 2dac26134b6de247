#pragma once

#include "sim/threads/worker_pool.hpp"

#include <atomic>
#include <vector>

#ifdef BOIDS_HAS_THREADS
#include <thread>
#endif

/// A busy loop on every core while it lives, as other programs make a desktop. Where there
/// are no threads, the machine stays idle.
class BusyMachine
{
public:
    /// Where the loops run. Threads of this process share its scheduling, so the program
    /// and the loops split the cores by their counts of threads. Another program started
    /// from a terminal, as a build is, runs in a session of its own, which Linux makes a
    /// scheduling group of its own (where autogroups are on, as by default): the groups
    /// then split the cores however many threads each has.
    enum class Loops
    {
        Threads,
        OtherProgram,
    };

    explicit BusyMachine(Loops where = Loops::Threads);
    ~BusyMachine();
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    /// CPU seconds the loops have used so far, where the system tells a thread's own time
    /// and the loops are this process's (0 elsewhere): to take them out of the process's.
    double cpuSeconds() const;

private:
    void startThreads();
    bool startOtherProgram();

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> spins{0};
    // Each loop's own CPU time, in nanoseconds, written by the loop now and then.
    std::vector<std::atomic<std::uint64_t>> loopNanoseconds;
#ifdef BOIDS_HAS_THREADS
    std::vector<std::thread> loops;
#endif
    // The other program's first process, which leads its session (0: none).
    int leader = 0;
};

/// CPU seconds the whole process has used so far (0 where the system does not tell).
double processCpuSeconds();
