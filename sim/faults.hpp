#pragma once

// Refusals the machine can make of the pass, made on demand so that tests take the paths
// that carry on without what was refused. Nothing is refused unless a test asks.

namespace faults
{

/// From now on the next `allowed` new threads are granted and every one after them is
/// refused, as a process limit or a lack of memory refuses them; -1 grants them all again.
void refuseThreadsAfter(int allowed);

/// The same for the memory of the candidate lists' builds, one grant a build.
void refuseListMemoryAfter(int allowed);

/// Whether the thread about to be made is refused; counts a grant where it is not.
bool threadRefused();

/// Whether the memory for the build about to be made is refused; counts a grant where not.
bool listMemoryRefused();

} // namespace faults
