// The helper threads: a job runs once on each worker it asks for, and the helpers beyond its
// count sleep through it. A helper woken for nothing is one more thread running as the pass
// ends, which the tuner, reading the machine's running threads, takes for another program's.

#include "sim/threads/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#endif

namespace
{

#if defined(__linux__)
// The ids of this process's threads, from /proc; empty where it cannot be read.
std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    DIR* const tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return ids;
    while (const dirent* task = readdir(tasks))
        if (task->d_name[0] != '.')
            ids.insert(task->d_name);
    closedir(tasks);
    return ids;
}

// How many of the threads `ids` are running or about to run.
int runnable(const std::set<std::string>& ids)
{
    int count = 0;
    for (const std::string& id : ids)
    {
        std::ifstream stat("/proc/self/task/" + id + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name, which is in brackets and may hold spaces.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R')
            ++count;
    }
    return count;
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
    // Only its helpers are looked at: the test's own threads (a sanitizer's among them) are
    // not the pool's.
    const std::set<std::string> before = threadIds();
    WorkerPool pool(14);
    std::set<std::string> helpers;
    for (const std::string& id : threadIds())
        if (before.count(id) == 0)
            helpers.insert(id);
    if (pool.helpers() < 14 || helpers.size() != 14)
        GTEST_SKIP() << "no 14 helpers, or no /proc to tell them by";
    pool.run([](unsigned) {}, 15);
    // A helper woken for nothing is back asleep within microseconds, so many jobs are looked
    // at: waking every helper showed a second helper running in 15 of 15 runs of this test.
    int most = 0;
    for (int job = 0; job < 2000; ++job)
    {
        pool.run([](unsigned) {}, 2);
        most = std::max(most, runnable(helpers));
    }
    // The one helper of the job, finishing its turn on its way back to sleep.
    EXPECT_LE(most, 1) << "helpers running just after a job of two on a pool of 14";
}
#endif
