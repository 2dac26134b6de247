#pragma once

// Whether this build has threads. MinGW-w64's win32 thread model (before GCC 13) has no
// std::thread: there the pass runs on the calling thread alone, with the same results.

// Any standard header says which library this is, and whether it has threads.
#include <cstddef>

#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define BOIDS_HAS_THREADS 1
#endif
