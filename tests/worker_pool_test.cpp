// The helper threads: a job runs once on each worker it asks for, and the helpers beyond its
// count sleep through it. A helper woken for nothing is one more thread running as the pass
// ends, which the tuner, reading the machine's running threads, takes for another program's.

#include "sim/threads/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#endif

namespace
{

#if defined(__linux__)
// This process's threads that are running or about to run, from /proc.
int runnableThreads()
{
    int runnable = 0;
    DIR* const tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + task->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name, which is in brackets and may hold spaces.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R')
            ++runnable;
    }
    closedir(tasks);
    return runnable;
}
#endif

} // namespace

TEST(WorkerPool, RunsEachWorkerOfAJobOnce)
{
    WorkerPool pool(7);
    for (const unsigned count : {1u, 3u, 8u, 20u})
    {
        std::vector<std::atomic<int>> runs(8);
        pool.run([&runs](unsigned worker) { ++runs[worker]; }, count);
        for (unsigned worker = 0; worker < runs.size(); ++worker)
            EXPECT_EQ(runs[worker].load(), worker < std::min(count, pool.helpers() + 1) ? 1 : 0)
                << "worker " << worker << " of a job of " << count;
    }
}

#if defined(__linux__)
TEST(WorkerPool, LeavesTheHelpersBeyondAJobsCountAsleep)
{
    // A pool grown for a try of many threads, then running jobs of two, as after the try.
    WorkerPool pool(14);
    if (pool.helpers() < 14 || runnableThreads() < 0)
        GTEST_SKIP() << "no 14 helpers, or no /proc to read their states from";
    pool.run([](unsigned) {}, 15);
    // A helper woken for nothing is back asleep within microseconds, so many jobs are looked
    // at: waking every helper showed a third thread running in 14 of 15 runs of this test.
    int most = 0;
    for (int job = 0; job < 2000; ++job)
    {
        pool.run([](unsigned) {}, 2);
        most = std::max(most, runnableThreads());
    }
    // The calling thread, and the one helper finishing its turn on its way back to sleep.
    EXPECT_LE(most, 2) << "threads running just after a job of two on a pool of 14";
}
#endif
