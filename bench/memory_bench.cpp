// The peak memory of a few passes of one large formed flock: the figure that says whether a
// crowd of a million boids fits the machine, where boids_bench would take hours to say
// anything about it.
//
//   boids_memory_bench [SIZE[@SCALE]] [PASSES]   default: 1000000@0.25 2
//
// Each line is printed as soon as its pass has ended, so a flight cut short by a time limit
// still tells how far it got.

#include "bench/formed_flock.hpp"
#include "sim/model/flock.hpp"
#include "sim/sources/neighbour_lists.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace
{

using Clock = std::chrono::steady_clock;

// The most memory the process has had resident so far, in MB; 0 where it cannot be told.
double peakResidentMegabytes()
{
#if defined(__APPLE__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);
#elif defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void printPass(const char* what, int pass, double seconds, const Flock& flock)
{
    const double listMegabytes =
        static_cast<double>(flock.updatePass().neighbourLists().memoryBytes()) / 1e6;
    std::printf("| %s %d | %.2f | %.0f | %.0f |\n", what, pass, seconds, peakResidentMegabytes(),
                listMegabytes);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t size = 1000000;
    double scale = 0.25;
    int passes = 2;
    if (argc > 1)
    {
        char* rest = nullptr;
        size = static_cast<std::size_t>(std::strtoul(argv[1], &rest, 10));
        if (*rest == '@')
            scale = std::strtod(rest + 1, nullptr);
    }
    if (argc > 2)
        passes = std::atoi(argv[2]);
    if (size == 0 || !(scale > 0) || passes < 1)
    {
        std::fprintf(stderr, "usage: boids_memory_bench [SIZE[@SCALE]] [PASSES]\n");
        return 2;
    }
    std::printf("%zu boids at scale %g, clicked into the %gx%g window over one pass, then %d "
                "passes of %g ms: seconds, the peak resident MB so far, the lists' MB after it\n\n",
                size, scale, windowSize, windowSize, passes, frameTime * 1e3);
    std::printf("| pass | seconds | peak MB | lists MB |\n|------|------:|------:|------:|\n");
    auto start = Clock::now();
    Flock flock = formedFlock(size, 1, scale);
    printPass("clicks and", 1, secondsSince(start), flock);
    for (int pass = 1; pass <= passes; ++pass)
    {
        start = Clock::now();
        flock.update(frameTime);
        wrapAll(flock);
        printPass("pass", pass, secondsSince(start), flock);
    }
    return 0;
}
