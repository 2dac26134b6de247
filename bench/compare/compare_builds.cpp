// Flies two builds of the simulation on the same formed flocks, in turns in one process, so
// that whatever the machine does meanwhile falls on both alike: the same situations as
// boids_bench (5 ms frames, the frame time fed back, 33 ms frames, a busy loop on every
// core), on one thread and with the automatic count.
//
//   compare_builds OLD.so NEW.so [SIZE[@SCALE] ...]   default: 2000 10000 20000 50000@0.25
//
// COMPARE_ONLY="5 ms, 1 thread;busy, automatic" flies only the situations it names.
//
// Each library is flight.cpp built with one revision's sim/ (scripts/compare-builds.sh).
// Prints, per row, each build's mean ms per pass (its thread count in brackets), the ratio
// new / old over all passes, and the least and largest ratio of one turn's passes.

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Build
{
    void* (*create)(std::size_t, double, unsigned);
    void* (*copy)(void*, unsigned);
    void (*destroy)(void*);
    double (*pass)(void*, double);
    unsigned (*threads)(void*);
    unsigned long long (*digest)(void*);
};

template <typename F> void bind(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr)
    {
        std::fprintf(stderr, "compare_builds: %s lacks %s\n", "a library", name);
        std::exit(1);
    }
}

Build load(const char* path)
{
    // Each library keeps its own copy of every simulation symbol.
    void* const library = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (library == nullptr)
    {
        std::fprintf(stderr, "compare_builds: %s\n", dlerror());
        std::exit(1);
    }
    Build build{};
    bind(library, "flightNew", build.create);
    bind(library, "flightCopy", build.copy);
    bind(library, "flightDelete", build.destroy);
    bind(library, "flightPass", build.pass);
    bind(library, "flightThreads", build.threads);
    bind(library, "flightDigest", build.digest);
    return build;
}

/// A busy loop on every core while it lives.
class Busy
{
public:
    Busy()
    {
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
            loops.emplace_back(
                [this]
                {
                    while (!stop.load(std::memory_order_relaxed))
                    {
                    }
                });
    }
    ~Busy()
    {
        stop.store(true);
        for (std::thread& loop : loops)
            loop.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
};

enum class Frames
{
    Fixed5,
    FedBack,
    Fixed33
};

/// One flock of one build flown pass after pass, as boids_bench flies it.
struct Flight
{
    const Build* build;
    void* flock;
    Frames frames;
    double dt = static_cast<double>(0.005f);
    double seconds = 0;
    int passes = 0;

    double pass(bool timed)
    {
        if (frames == Frames::Fixed33)
            dt = static_cast<double>(0.033f);
        const double taken = build->pass(flock, dt);
        if (frames == Frames::FedBack)
            dt = static_cast<double>(static_cast<float>(taken + 0.010));
        if (timed)
        {
            seconds += taken;
            ++passes;
        }
        return taken;
    }
};

struct Situation
{
    const char* name;
    Frames frames;
    unsigned threads;
    bool busy;
};

/// Whether a situation is to be flown: all of them, or those COMPARE_ONLY names (names
/// separated by ';').
bool chosen(const std::string& name)
{
    const char* const only = std::getenv("COMPARE_ONLY");
    if (only == nullptr || *only == '\0')
        return true;
    const std::string list = std::string(";") + only + ";";
    return list.find(";" + name + ";") != std::string::npos;
}

int passesFor(std::size_t boids)
{
    return boids <= 2000 ? 120 : boids <= 10000 ? 40 : 16;
}

void compare(const Build& old, const Build& fresh, std::size_t boids, double scale)
{
    void* const formedOld = old.create(boids, scale, 0);
    void* const formedNew = fresh.create(boids, scale, 0);
    if (old.digest(formedOld) != fresh.digest(formedNew))
        std::printf("(the two builds formed different flocks)\n");
    const Situation situations[] = {
        {"5 ms, automatic", Frames::Fixed5, 0, false},
        {"fed back, automatic", Frames::FedBack, 0, false},
        {"33 ms, automatic", Frames::Fixed33, 0, false},
        {"5 ms, 1 thread", Frames::Fixed5, 1, false},
        {"fed back, 1 thread", Frames::FedBack, 1, false},
        {"33 ms, 1 thread", Frames::Fixed33, 1, false},
        {"busy, 1 thread", Frames::Fixed5, 1, true},
        {"busy, automatic", Frames::Fixed5, 0, true},
    };
    constexpr int runs = 8;
    const int passes = passesFor(boids);
    for (const Situation& situation : situations)
    {
        if (!chosen(situation.name))
            continue;
        Flight a{&old, old.copy(formedOld, situation.threads), situation.frames};
        Flight b{&fresh, fresh.copy(formedNew, situation.threads), situation.frames};
        std::vector<double> turnRatios;
        {
            const std::unique_ptr<Busy> busy(situation.busy ? new Busy : nullptr);
            for (int settle = 0; settle < 100; ++settle)
            {
                a.pass(false);
                b.pass(false);
            }
            for (int run = 0; run < runs; ++run)
            {
                double turn[2] = {0, 0};
                // Each build flies first in every other turn, so that what follows a turn
                // of the other (the caches it left, the scheduler's view of it) weighs on
                // both alike.
                Flight* const first = run % 2 == 0 ? &a : &b;
                Flight* const second = run % 2 == 0 ? &b : &a;
                for (Flight* flight : {first, second})
                {
                    flight->pass(false);
                    for (int pass = 0; pass < passes / runs; ++pass)
                        turn[flight == &b] += flight->pass(true);
                }
                turnRatios.push_back(turn[1] / turn[0]);
            }
        }
        const double oldMs = a.seconds / a.passes * 1e3;
        const double newMs = b.seconds / b.passes * 1e3;
        const auto [least, largest] = std::minmax_element(turnRatios.begin(), turnRatios.end());
        std::printf("| %zu | %g | %s | %.3f (%u) | %.3f (%u) | %.2f | %.2f to %.2f |\n", boids,
                    scale, situation.name, oldMs, old.threads(a.flock), newMs,
                    fresh.threads(b.flock), newMs / oldMs, *least, *largest);
        std::fflush(stdout);
        old.destroy(a.flock);
        fresh.destroy(b.flock);
    }
    old.destroy(formedOld);
    fresh.destroy(formedNew);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: compare_builds OLD.so NEW.so [SIZE[@SCALE] ...]\n");
        return 2;
    }
    const Build old = load(argv[1]);
    const Build fresh = load(argv[2]);
    std::vector<std::string> sizes(argv + 3, argv + argc);
    if (sizes.empty())
        sizes = {"2000", "10000", "20000", "50000@0.25"};
    std::printf("| boids | scale | frames, threads | old ms | new ms | new / old | per turn |\n");
    std::printf("|------:|------:|------|------:|------:|------:|------:|\n");
    for (const std::string& size : sizes)
    {
        char* rest = nullptr;
        const auto boids = static_cast<std::size_t>(std::strtoul(size.c_str(), &rest, 10));
        const double scale = *rest == '@' ? std::strtod(rest + 1, nullptr) : 1.0;
        compare(old, fresh, boids, scale > 0 ? scale : 1.0);
    }
}
