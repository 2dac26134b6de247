#include "sim/faults.hpp"

#include <atomic>
#include <cstdint>

namespace
{

std::atomic<int> threadsLeft{-1};
std::atomic<int> listBuildsLeft{-1};
std::atomic<std::size_t> mostListEntries{SIZE_MAX};

// Takes one grant from `left`: false where none is left. A negative count grants all.
bool refused(std::atomic<int>& left)
{
    int now = left.load();
    while (now > 0 && !left.compare_exchange_weak(now, now - 1))
    {
    }
    return now == 0;
}

} // namespace

namespace faults
{

void refuseThreadsAfter(int allowed)
{
    threadsLeft.store(allowed < 0 ? -1 : allowed);
}

void refuseListMemoryAfter(int allowed)
{
    listBuildsLeft.store(allowed < 0 ? -1 : allowed);
}

void refuseListEntriesPast(std::size_t entries)
{
    mostListEntries.store(entries);
}

bool threadRefused()
{
    return refused(threadsLeft);
}

bool listMemoryRefused()
{
    return refused(listBuildsLeft);
}

std::size_t listEntriesAllowed()
{
    return mostListEntries.load();
}

} // namespace faults
