#pragma once

// Refusals the machine can make of the pass, made on demand so that tests take the paths
// that carry on without what was refused. Nothing is refused unless a test asks.

#include <cstddef>

namespace faults
{

/// From now on the next `allowed` new threads are granted and every one after them is
/// refused, as a process limit or a lack of memory refuses them; -1 grants them all again.
void refuseThreadsAfter(int allowed);

/// The same for the memory of the candidate lists' builds, one grant a build.
void refuseListMemoryAfter(int allowed);

/// From now on a build of the candidate lists holds at most `entries` entries where that is
/// fewer than their own cap (lists::mostEntries), as a machine with less memory would want
/// it to, and gives up past them as it does past the cap; SIZE_MAX lifts it again.
void refuseListEntriesPast(std::size_t entries);

/// Whether the thread about to be made is refused; counts a grant where it is not.
bool threadRefused();

/// Whether the memory for the build about to be made is refused; counts a grant where not.
bool listMemoryRefused();

/// The most entries a build of the lists may hold as far as the refusals go: SIZE_MAX where
/// none was asked for.
std::size_t listEntriesAllowed();

} // namespace faults
