// Times the flock's update pass on formed flocks of several sizes, first as the program
// runs it (its frame times, a busy machine), then against the reference pass.
//
//   boids_bench [SIZE[@SCALE] ...]   default: 100 500 1000 2000 5000 10000 20000 50000@0.25

#include "bench/formed_flock.hpp"
#include "sim/cpu_features.hpp"
#include "sim/flock.hpp"
#include "sim/update_pass.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace
{

constexpr int warmUpPasses = 300;

// What the program spends on a frame besides the pass, in this benchmark's fed-back frame
// time: drawing and presenting a few thousand boids takes about this under software OpenGL
// (boids_draw_bench).
constexpr double drawingSeconds = 0.010;

// Passes before a timed run with the automatic count, in which it settles.
constexpr int settlingPasses = 100;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Size
{
    std::size_t boids;
    double scale;
};

// How each pass's frame time is chosen.
enum class Frames
{
    Fixed5,  // the window's 200 frames per second
    Fixed33, // 30 frames per second
    FedBack, // the last pass plus the drawing: a slow pass makes the next frame longer
};

struct Timing
{
    double seconds = 0;   // mean per pass
    unsigned threads = 1; // the count of the last pass
    double gridShare = 0; // passes that fell back to the grid for some boids
    double pairs = 0;     // median neighbour pairs per pass
};

// Consecutive passes of the flock, each followed by the wrap, as in the program: the builds
// of the candidate lists are paid for in the figure, and helper threads are as warm as in a
// running flock.
Timing fly(Flock& flock, Frames frames, int passes)
{
    Timing timing;
    const UpdatePass& pass = flock.updatePass();
    const std::uint64_t gridBefore = pass.gridPasses();
    std::vector<double> pairs;
    double dt = frameTime;
    for (int run = 0; run < passes; ++run)
    {
        if (frames == Frames::Fixed33)
            dt = static_cast<double>(0.033f);
        const Clock::time_point start = Clock::now();
        flock.update(dt);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        timing.seconds += seconds;
        if (frames == Frames::FedBack)
            dt = static_cast<double>(static_cast<float>(seconds + drawingSeconds));
        pairs.push_back(static_cast<double>(pass.neighbourPairs()));
        wrapAll(flock);
    }
    timing.seconds /= passes;
    timing.threads = pass.threadsUsed();
    timing.gridShare = static_cast<double>(pass.gridPasses() - gridBefore) / passes;
    timing.pairs = median(pairs);
    return timing;
}

// The automatic count, settled first on the same kind of frames.
Timing flyAutomatic(const Flock& formed, Frames frames, int passes)
{
    Flock flock = formed;
    flock.setThreads(0);
    fly(flock, frames, settlingPasses);
    return fly(flock, frames, passes);
}

Timing flyOneThread(const Flock& formed, Frames frames, int passes)
{
    Flock flock = formed;
    flock.setThreads(1);
    fly(flock, frames, 1);
    return fly(flock, frames, passes);
}

// A busy loop on every core while it lives, as other programs make a desktop. Where there
// are no threads, the machine stays idle.
class BusyMachine
{
public:
    BusyMachine()
    {
#ifdef BOIDS_HAS_THREADS
        for (unsigned t = 0; t < WorkerPool::cores(); ++t)
            loops.emplace_back(
                [this]
                {
                    while (!stop.load(std::memory_order_relaxed))
                        spins.fetch_add(1, std::memory_order_relaxed);
                });
#endif
    }
    ~BusyMachine()
    {
        stop.store(true);
#ifdef BOIDS_HAS_THREADS
        for (std::thread& loop : loops)
            loop.join();
#endif
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> spins{0};
#ifdef BOIDS_HAS_THREADS
    std::vector<std::thread> loops;
#endif
};

double peakMegabytes()
{
#if defined(__linux__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
#else
    return 0;
#endif
}

int passesFor(std::size_t boids)
{
    return boids <= 2000 ? 120 : boids <= 10000 ? 40 : 16;
}

std::string situationRow(const Size& size, const Flock& formed)
{
    const int passes = passesFor(size.boids);
    const Timing fixed5 = flyAutomatic(formed, Frames::Fixed5, passes);
    const Timing fedBack = flyAutomatic(formed, Frames::FedBack, passes);
    const Timing fixed33 = flyAutomatic(formed, Frames::Fixed33, passes);
    Timing busyOne;
    Timing busyAutomatic;
    {
        const BusyMachine busy;
        busyOne = flyOneThread(formed, Frames::Fixed5, passes);
        busyAutomatic = flyAutomatic(formed, Frames::Fixed5, passes);
    }
    char row[400];
    std::snprintf(row, sizeof row,
                  "| %zu | %g | %.3f (%u) | %.3f (%u) | %.2f | %.3f (%u) | %.2f | %.0f %% | %.3f | "
                  "%.3f (%u) | %.2f | %.0f |\n",
                  size.boids, size.scale, fixed5.seconds * 1e3, fixed5.threads,
                  fedBack.seconds * 1e3, fedBack.threads, fedBack.seconds / fixed5.seconds,
                  fixed33.seconds * 1e3, fixed33.threads, fixed33.seconds / fixed5.seconds,
                  100 * std::max(fedBack.gridShare, fixed33.gridShare), busyOne.seconds * 1e3,
                  busyAutomatic.seconds * 1e3, busyAutomatic.threads,
                  busyAutomatic.seconds / busyOne.seconds, peakMegabytes());
    return row;
}

std::string detailRow(const Size& size, const Flock& formed)
{
    // The reference is a full scan per rule and boid: past 10,000 boids it would take
    // minutes, and it is left out.
    std::string reference = "-";
    double referenceSeconds = 0;
    if (size.boids <= 10000)
    {
        std::vector<double> times;
        for (int run = 0; run < (size.boids <= 2000 ? 31 : 5); ++run)
        {
            Flock copy = formed;
            const Clock::time_point start = Clock::now();
            referenceUpdate(copy.boids, frameTime);
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        referenceSeconds = median(times);
        reference = std::to_string(referenceSeconds * 1e3).substr(0, 8);
    }
    const auto ratio = [&](double seconds) {
        return referenceSeconds > 0 ? std::to_string(referenceSeconds / seconds).substr(0, 4) : "-";
    };

    const int passes = passesFor(size.boids);
    Flock single = formed;
    single.setThreads(1);
    fly(single, Frames::Fixed5, 1);
    const UpdatePass& pass = single.updatePass();
    const std::uint64_t buildsBefore = pass.listBuilds();
    const double buildSecondsBefore = pass.listBuildSeconds();
    const Timing one = fly(single, Frames::Fixed5, passes);
    const double builds = static_cast<double>(pass.listBuilds() - buildsBefore);
    const Timing automatic = flyAutomatic(formed, Frames::Fixed5, passes);
    char row[400];
    std::snprintf(row, sizeof row,
                  "| %zu | %g | %s | %.3f | %s | %u | %.3f | %s | %.0f | %.2f | %.0f %% | %.1f | "
                  "%.1f |\n",
                  size.boids, size.scale, reference.c_str(), one.seconds * 1e3,
                  ratio(one.seconds).c_str(), automatic.threads, automatic.seconds * 1e3,
                  ratio(automatic.seconds).c_str(), one.pairs,
                  one.pairs > 0 ? one.seconds * 1e9 / one.pairs : 0.0,
                  100 * (pass.listBuildSeconds() - buildSecondsBefore) / (one.seconds * passes),
                  builds > 0 ? passes / builds : 0.0,
                  static_cast<double>(pass.neighbourLists().memoryBytes()) / one.pairs);
    return row;
}

std::vector<Size> sizesFrom(int argc, char** argv)
{
    if (argc <= 1)
        return {{100, 1},  {500, 1},   {1000, 1},  {2000, 1},
                {5000, 1}, {10000, 1}, {20000, 1}, {50000, 0.25}};
    std::vector<Size> sizes;
    for (int i = 1; i < argc; ++i)
    {
        char* rest = nullptr;
        const auto boids = static_cast<std::size_t>(std::strtoul(argv[i], &rest, 10));
        const double scale = *rest == '@' ? std::strtod(rest + 1, nullptr) : 1.0;
        sizes.push_back({boids, scale > 0 ? scale : 1.0});
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<Size> sizes = sizesFrom(argc, argv);
    std::printf("Update pass on flocks formed over %d frames in %gx%g, %u cores (AVX2: %s)\n\n",
                warmUpPasses, windowSize, windowSize, WorkerPool::cores(),
                cpuHasAvx2() ? "yes" : "no");
    std::printf("As the program runs it: mean ms per pass with the automatic threads (the "
                "count in brackets) at the window's 5 ms frames, with the frame time fed back "
                "(the pass plus %.0f ms of drawing), at 33 ms frames, and with a busy loop on "
                "every core; the share of passes that fell back to the grid; the process's "
                "peak memory, the flocks made one after another\n\n",
                drawingSeconds * 1e3);
    std::printf("| boids | scale | 5 ms frames | fed back | ratio | 33 ms frames | ratio | grid "
                "passes | busy: 1 thread | busy: automatic | ratio | peak MB |\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|------:|------:|------:"
                "|------:|------:|\n");
    std::vector<std::string> details;
    for (const Size& size : sizes)
    {
        const Flock formed = formedFlock(size.boids, warmUpPasses, size.scale);
        std::printf("%s", situationRow(size, formed).c_str());
        std::fflush(stdout);
        details.push_back(detailRow(size, formed));
    }

    std::printf("\nAt 5 ms frames on an idle machine, against the reference pass (median ms per "
                "pass); the flock's own pass is the mean over consecutive passes\n\n");
    std::printf("| boids | scale | reference ms | 1 thread ms | speed-up | threads | automatic "
                "ms | speed-up | neighbour pairs | ns/pair, 1 thread | list builds | passes per "
                "build | lists bytes/pair |\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|------:|------:|------:"
                "|------:|------:|------:|\n");
    for (const std::string& row : details)
        std::printf("%s", row.c_str());
}
