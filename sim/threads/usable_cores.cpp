#include "sim/threads/usable_cores.hpp"

#include "sim/threads/threads_available.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

#include <thread>

unsigned coresAllowedBy(const std::string& cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max" || !(period > 0))
        return 0;
    double allowed = 0;
    std::istringstream(quota) >> allowed;
    if (!(allowed > 0))
        return 0;
    return static_cast<unsigned>(std::clamp(allowed / period, 1.0, 65536.0));
}

namespace
{

#if defined(__linux__)
std::string contentsOf(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The tightest limit set on the group at `path` below `root` or on any group above it: a
// limit on a parent holds for its children.
unsigned limitOfGroup(const std::string& root, std::string path, bool unified)
{
    unsigned tightest = 0;
    for (;;)
    {
        const std::string folder = root + path;
        const std::string text = unified ? contentsOf(folder + "/cpu.max")
                                         : contentsOf(folder + "/cpu.cfs_quota_us") + " " +
                                               contentsOf(folder + "/cpu.cfs_period_us");
        const unsigned allowed = coresAllowedBy(text);
        if (allowed > 0)
            tightest = tightest > 0 ? std::min(tightest, allowed) : allowed;
        const std::size_t slash = path.find_last_of('/');
        if (path.empty() || slash == std::string::npos)
            return tightest;
        path.erase(slash);
    }
}

// The limit of this process's control groups, 0 where none is set or none can be read.
unsigned cgroupLimit()
{
    std::istringstream groups(contentsOf("/proc/self/cgroup"));
    unsigned tightest = 0;
    for (std::string line; std::getline(groups, line);)
    {
        // id:controllers:path; version 2 has no controllers, version 1 lists them.
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        std::string path = line.substr(second + 1);
        if (path == "/")
            path.clear();
        unsigned allowed = 0;
        if (controllers == ",,")
            allowed = limitOfGroup("/sys/fs/cgroup", path, true);
        else if (controllers.find(",cpu,") != std::string::npos)
            allowed = limitOfGroup("/sys/fs/cgroup/cpu", path, false);
        if (allowed > 0)
            tightest = tightest > 0 ? std::min(tightest, allowed) : allowed;
    }
    return tightest;
}
// The processors this process may run on (a container or taskset may give it fewer than
// the machine has); 0 where the system does not tell.
unsigned processorsAllowed()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
}
#endif

} // namespace

unsigned usableCores()
{
#ifdef BOIDS_HAS_THREADS
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#else
    unsigned cores = 1;
#endif
#if defined(__linux__)
    const unsigned allowed = processorsAllowed();
    if (allowed > 0)
        cores = allowed;
    const unsigned limit = cgroupLimit();
    if (limit > 0)
        cores = std::min(cores, limit);
#endif
    return cores;
}

unsigned idleCoresIn(const std::string& loadavg, unsigned online, unsigned allowed)
{
    std::istringstream in(loadavg);
    double load[3] = {};
    long running = 0;
    char slash = 0;
    if (!(in >> load[0] >> load[1] >> load[2] >> running >> slash) || slash != '/' || running < 1)
        return 0;
    allowed = std::min(allowed, online);
    // The reader is running too, and does not take a core from what it starts.
    const auto others = static_cast<unsigned long>(running - 1);
    const unsigned long elsewhere = online - allowed;
    const unsigned long here = others > elsewhere ? others - elsewhere : 0;
    return here < allowed ? static_cast<unsigned>(allowed - here) : 0;
}

unsigned idleCores()
{
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const unsigned cores = online > 0 ? static_cast<unsigned>(online) : all;
    const unsigned mine = processorsAllowed();
    const unsigned allowed = mine > 0 ? mine : cores;
    const std::string text = contentsOf("/proc/loadavg");
    if (text.empty())
        return allowed;
    return idleCoresIn(text, cores, allowed);
#else
    return all;
#endif
}
