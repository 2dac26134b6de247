// Flies two builds of the simulation on the same formed flocks, in turns in one process, so
// that whatever the machine does meanwhile falls on both alike: the same situations as
// boids_bench (5 ms frames, the frame time fed back, 33 ms frames, a busy loop on every
// core), on one thread and with the automatic count, and its stall flight after a 1 s and
// a 3 s frame on the automatic count.
//
//   compare_builds OLD.so NEW.so [SIZE[@SCALE] ...]   default: 2000 10000 20000 50000@0.25
//
// COMPARE_ONLY="5 ms, 1 thread;busy, automatic;stall 3 s" flies only the situations it
// names. COMPARE_THREADS="2;4;7" adds 5 ms flights on those counts ("5 ms, 4 threads").
// For flocks whose passes take seconds, COMPARE_PASSES sets a flight's timed passes (in at
// most 8 turns), and COMPARE_SETTLE the passes before them of the automatic count's flights
// (default 100; the flights on a set count then take one). COMPARE_STALL_TURNS sets each
// build's stall flights per stall (default 2): their seconds to be back spread widely.
//
// Each library is flight.cpp built with one revision's sim/ (scripts/compare-builds.sh).
// Prints, per row, each build's mean ms per pass (its thread count in brackets), the ratio
// new / old over all passes, and the least, largest and middle ratio of one turn's passes.
// The stall flights follow in a table of their own: a stall flight is long, so the builds
// take turns by whole flights (old, new, new, old), each from its own copy of a settled
// flight. Both builds settle on the same frames, so their stalls meet the same boids.

#include "bench/median.hpp"
#include "bench/stall_watch.hpp"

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

/// The whole number in environment variable `name`, or `otherwise`.
int fromEnvironment(const char* name, int otherwise)
{
    const char* const text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : otherwise;
}

/// The counts COMPARE_THREADS names, separated by ';'.
std::vector<unsigned> forcedCounts()
{
    const char* const text = std::getenv("COMPARE_THREADS");
    const std::string list = text != nullptr ? text : "";
    std::vector<unsigned> counts;
    for (std::size_t at = 0; at < list.size();)
    {
        const std::size_t end = std::min(list.find(';', at), list.size());
        const int threads = std::atoi(list.substr(at, end - at).c_str());
        if (threads > 0)
            counts.push_back(static_cast<unsigned>(threads));
        at = end + 1;
    }
    return counts;
}

int passesFor(std::size_t boids)
{
    return fromEnvironment("COMPARE_PASSES", boids <= 2000 ? 120 : boids <= 10000 ? 40 : 16);
}

// Stall flights of each build per stall, in the order old, new, new, old, ...
int stallTurns()
{
    return std::max(1, fromEnvironment("COMPARE_STALL_TURNS", 2));
}

/// What one build's stall flight saw.
struct StallFlight
{
    double pace = 0;  // seconds
    double worst = 0; // seconds
    bool back = false;
    double flown = 0; // seconds of frames since the stall until back, or until the budget ran out
};

/// One stall of `stall` seconds flown from a copy of a settled fed-back flight.
StallFlight flyStall(const Flight& settled, double stall)
{
    Flight flight = settled;
    flight.flock = settled.build->copy(settled.flock, 0);
    std::vector<double> pace;
    pace.reserve(StallWatch::pacePasses);
    for (int pass = 0; pass < StallWatch::pacePasses; ++pass)
        pace.push_back(flight.pass(false));
    StallWatch watch(pace);
    flight.dt = stall;
    while (!watch.back() && watch.flown() < StallWatch::budget)
    {
        const double seconds = flight.pass(false);
        watch.add(seconds, seconds + 0.010);
    }
    settled.build->destroy(flight.flock);
    return {watch.pace(), watch.worst(), watch.back(),
            watch.back() ? watch.backAfter() : watch.flown()};
}

/// A build's turns at one stall: the mean settled pace, the seconds to be back summed over
/// the turns (a flight never back adds the seconds it flew, fewer than it would have needed),
/// the slowest pass of all, and the columns that show them with each turn's seconds.
struct StallColumns
{
    double backAfter = 0;
    bool everNever = false;
    double worst = 0;
    std::string text;
};

StallColumns stallColumns(const std::vector<StallFlight>& flights)
{
    StallColumns columns;
    double pace = 0;
    std::string backs;
    for (const StallFlight& flight : flights)
    {
        pace += flight.pace / static_cast<double>(flights.size());
        columns.worst = std::max(columns.worst, flight.worst);
        columns.backAfter += flight.flown;
        columns.everNever = columns.everNever || !flight.back;
        char back[32];
        if (flight.back)
            std::snprintf(back, sizeof back, "%.2f", flight.flown);
        else
            std::snprintf(back, sizeof back, "never");
        backs += (backs.empty() ? "" : " / ") + std::string(back);
    }
    char text[200];
    std::snprintf(text, sizeof text, "%.3f | %s | %.1f", pace * 1e3, backs.c_str(),
                  columns.worst * 1e3);
    columns.text = text;
    return columns;
}

/// new / old of the seconds to be back over all turns, bounded where a build never came back.
std::string backRatio(const StallColumns& old, const StallColumns& fresh)
{
    if (old.everNever && fresh.everNever)
        return "-";
    if (old.backAfter <= 0)
        return fresh.backAfter > 0 ? "> 1 (old back at once)" : "- (both back at once)";
    char text[32];
    std::snprintf(text, sizeof text, "%s%.2f",
                  old.everNever     ? "< "
                  : fresh.everNever ? "> "
                                    : "",
                  fresh.backAfter / old.backAfter);
    return text;
}

/// The stall flights' rows: both builds settle once on the old build's fed-back frames, then fly
/// every chosen stall from copies of their settled flights, by whole flights in turns.
std::string compareStalls(const Build& old, const Build& fresh, void* formedOld, void* formedNew,
                          std::size_t boids, double scale)
{
    struct Stall
    {
        const char* name;
        double seconds;
    };
    const Stall stalls[] = {{"stall 1 s", 1}, {"stall 3 s", 3}};
    std::string rows;
    Flight settledOld{&old, nullptr, Frames::FedBack};
    Flight settledNew{&fresh, nullptr, Frames::FedBack};
    for (const Stall& stall : stalls)
    {
        if (!chosen(stall.name))
            continue;
        if (settledOld.flock == nullptr)
        {
            // The new build flies the old one's fed-back frames, so that both stalls start
            // from the same boids: each build's own frames would fly each its own flock, and
            // a stall's cost depends on where the boids are when it comes.
            settledOld.flock = old.copy(formedOld, 0);
            settledNew.flock = fresh.copy(formedNew, 0);
            for (int settle = 0; settle < 100; ++settle)
            {
                const double dt = settledOld.dt;
                settledOld.pass(false);
                settledNew.dt = dt;
                settledNew.pass(false);
            }
            settledNew.dt = settledOld.dt;
            if (old.digest(settledOld.flock) != fresh.digest(settledNew.flock))
                std::printf("(the two builds settled different flocks)\n");
        }
        std::vector<StallFlight> flights[2];
        const int turns = 2 * stallTurns();
        for (int turn = 0; turn < turns; ++turn)
        {
            const bool isNew = turn % 4 == 1 || turn % 4 == 2;
            flights[isNew].push_back(flyStall(isNew ? settledNew : settledOld, stall.seconds));
        }
        const StallColumns oldColumns = stallColumns(flights[0]);
        const StallColumns newColumns = stallColumns(flights[1]);
        char row[400];
        std::snprintf(row, sizeof row, "| %zu | %g | %s | %s | %s | %s | %.2f |\n", boids, scale,
                      stall.name, oldColumns.text.c_str(), newColumns.text.c_str(),
                      backRatio(oldColumns, newColumns).c_str(),
                      newColumns.worst / oldColumns.worst);
        rows += row;
    }
    if (settledOld.flock != nullptr)
    {
        old.destroy(settledOld.flock);
        fresh.destroy(settledNew.flock);
    }
    return rows;
}

std::string compare(const Build& old, const Build& fresh, std::size_t boids, double scale)
{
    void* const formedOld = old.create(boids, scale, 0);
    void* const formedNew = fresh.create(boids, scale, 0);
    if (old.digest(formedOld) != fresh.digest(formedNew))
        std::printf("(the two builds formed different flocks)\n");
    std::vector<Situation> situations = {
        {"5 ms, automatic", Frames::Fixed5, 0, false},
        {"fed back, automatic", Frames::FedBack, 0, false},
        {"33 ms, automatic", Frames::Fixed33, 0, false},
        {"5 ms, 1 thread", Frames::Fixed5, 1, false},
        {"fed back, 1 thread", Frames::FedBack, 1, false},
        {"33 ms, 1 thread", Frames::Fixed33, 1, false},
        {"busy, 1 thread", Frames::Fixed5, 1, true},
        {"busy, automatic", Frames::Fixed5, 0, true},
    };
    const std::vector<unsigned> counts = forcedCounts();
    std::vector<std::string> forcedNames;
    forcedNames.reserve(counts.size()); // the situations hold their names
    for (const unsigned threads : counts)
    {
        forcedNames.push_back("5 ms, " + std::to_string(threads) + " threads");
        situations.push_back({forcedNames.back().c_str(), Frames::Fixed5, threads, false});
    }
    const int passes = passesFor(boids);
    const int runs = std::max(1, std::min(8, passes));
    const int settling = fromEnvironment("COMPARE_SETTLE", -1);
    for (const Situation& situation : situations)
    {
        if (!chosen(situation.name))
            continue;
        Flight a{&old, old.copy(formedOld, situation.threads), situation.frames};
        Flight b{&fresh, fresh.copy(formedNew, situation.threads), situation.frames};
        std::vector<double> turnRatios;
        {
            const std::unique_ptr<Busy> busy(situation.busy ? new Busy : nullptr);
            const int settle = settling < 0 ? 100 : situation.threads == 0 ? settling : 1;
            for (int pass = 0; pass < settle; ++pass)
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
        // On a busy machine one turn can be twice another: the middle turn says more of such
        // a row than the mean over all passes.
        const auto [least, largest] = std::minmax_element(turnRatios.begin(), turnRatios.end());
        std::printf(
            "| %zu | %g | %s | %.3f (%u) | %.3f (%u) | %.2f | %.2f to %.2f (middle %.2f) |\n",
            boids, scale, situation.name, oldMs, old.threads(a.flock), newMs,
            fresh.threads(b.flock), newMs / oldMs, *least, *largest, median(turnRatios));
        std::fflush(stdout);
        old.destroy(a.flock);
        fresh.destroy(b.flock);
    }
    std::string stallRows = compareStalls(old, fresh, formedOld, formedNew, boids, scale);
    old.destroy(formedOld);
    fresh.destroy(formedNew);
    return stallRows;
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
    std::string stallRows;
    for (const std::string& size : sizes)
    {
        char* rest = nullptr;
        const auto boids = static_cast<std::size_t>(std::strtoul(size.c_str(), &rest, 10));
        const double scale = *rest == '@' ? std::strtod(rest + 1, nullptr) : 1.0;
        stallRows += compare(old, fresh, boids, scale > 0 ? scale : 1.0);
    }
    if (stallRows.empty())
        return 0;
    std::printf(
        "\nThe stall flight on the automatic count, %d turns of each build: the mean "
        "settled ms per pass on fed-back frames; each turn's seconds of frames from the stall "
        "until %d passes running take at most %.2f times that pace on average (never within "
        "%.0f s: \"never\"); the slowest pass of all turns since the stall; new / old of the "
        "seconds to be back summed over the turns (a turn never back counts the seconds it "
        "flew, so the ratio is a bound, < or >, where only one build had such a turn) and of "
        "the slowest pass\n\n",
        stallTurns(), StallWatch::backPasses, StallWatch::backWithin, StallWatch::budget);
    std::printf("| boids | scale | stall | old: settled ms | old: back after s | old: worst ms | "
                "new: settled ms | new: back after s | new: worst ms | new / old: back after | "
                "new / old: worst |\n");
    std::printf("|------:|------:|------|------:|------:|------:|------:|------:|------:|"
                "------:|------:|\n");
    std::printf("%s", stallRows.c_str());
}
