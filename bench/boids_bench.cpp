// Times the flock's update pass on formed flocks of several sizes, first as the program
// runs it (its frame times, a busy machine), then against the reference pass.
//
//   boids_bench [SIZE[@SCALE] ...]   default: 100 500 1000 2000 5000 10000 20000 50000@0.25
//   boids_bench --switch [SIZE[@SCALE] ...]   only the machine turning busy and idle again
//   boids_bench --stall [SIZE[@SCALE] ...]    only the stall flight; default: 2000 10000
//                                             20000, each at scale 1 and 0.25, 50000@0.25
//
// The stall flight reads BOIDS_BENCH_STALL_BUDGET, the seconds of frames after the stall in
// which a flock must be back (default: StallWatch::budget), and BOIDS_BENCH_TRACE=FILE.csv,
// where it writes every pass as a row (boids, scale, stall, pass since the stall, frame
// time, pass ms, threads) for scripts/plots.sh.

#include "bench/busy_machine.hpp"
#include "bench/formed_flock.hpp"
#include "bench/median.hpp"
#include "bench/stall_watch.hpp"
#include "sim/cpu_features.hpp"
#include "sim/model/flock.hpp"
#include "sim/pass/source_table.hpp"
#include "sim/pass/update_pass.hpp"
#include "sim/sources/neighbour_lists.hpp"
#include "sim/threads/thread_tuner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace
{

constexpr int warmUpPasses = 300;

// The source of column k of the tables here, which follow the sources' own table.
SourceKind sourceAt(std::size_t k)
{
    return static_cast<SourceKind>(k);
}

// What the program spends on a frame besides the pass, in this benchmark's fed-back frame
// time: drawing and presenting a few thousand boids takes about this under software OpenGL
// (boids_draw_bench).
constexpr double drawingSeconds = 0.010;

// Passes before a timed run with the automatic count, in which it settles.
constexpr int settlingPasses = 100;

using Clock = std::chrono::steady_clock;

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
    // Of the passes and of the boids stepped, the shares each source took.
    double passShare[sourceCount] = {};
    double boidShare[sourceCount] = {};
    double pairs = 0;      // median neighbour pairs per pass
    double builds = 0;     // builds of the candidate lists
    double buildShare = 0; // of the time
};

// One flock flown pass after pass, each pass followed by the wrap, as in the program: the
// builds of the candidate lists are paid for in the figure, and helper threads are as warm
// as in a running flock.
class Flight
{
public:
    Flight(const Flock& formed, Frames kind, unsigned threads) : flock(formed), frames(kind)
    {
        flock.setThreads(threads);
    }

    /// The passes in which the automatic count settles, once.
    void settle()
    {
        for (; settled < settlingPasses; ++settled)
            pass(false);
    }

    void pass(bool timed)
    {
        const UpdatePass& updatePass = flock.updatePass();
        std::uint64_t passesBefore[sourceCount];
        std::uint64_t boidsBefore[sourceCount];
        for (std::size_t k = 0; k < sourceCount; ++k)
        {
            passesBefore[k] = updatePass.passesOn(sourceAt(k));
            boidsBefore[k] = updatePass.boidsOn(sourceAt(k));
        }
        const std::uint64_t buildsBefore = updatePass.listBuilds();
        const double buildSecondsBefore = updatePass.listBuildSeconds();
        if (frames == Frames::Fixed33)
            dt = static_cast<double>(0.033f);
        const Clock::time_point start = Clock::now();
        flock.update(dt);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (frames == Frames::FedBack)
            dt = static_cast<double>(static_cast<float>(seconds + drawingSeconds));
        wrapAll(flock);
        if (!timed)
            return;
        for (std::size_t k = 0; k < sourceCount; ++k)
        {
            sourcePasses[k] += updatePass.passesOn(sourceAt(k)) - passesBefore[k];
            sourceBoids[k] += updatePass.boidsOn(sourceAt(k)) - boidsBefore[k];
        }
        boidsStepped += flock.boids.size();
        builds += updatePass.listBuilds() - buildsBefore;
        buildSeconds += updatePass.listBuildSeconds() - buildSecondsBefore;
        times.push_back(seconds);
        pairs.push_back(static_cast<double>(updatePass.neighbourPairs()));
    }

    Timing timing() const
    {
        Timing timing;
        const auto passes = static_cast<double>(times.size());
        for (const double seconds : times)
            timing.seconds += seconds;
        timing.seconds /= passes;
        const UpdatePass& updatePass = flock.updatePass();
        timing.threads = updatePass.threadsUsed();
        for (std::size_t k = 0; k < sourceCount; ++k)
        {
            timing.passShare[k] = static_cast<double>(sourcePasses[k]) / passes;
            timing.boidShare[k] =
                static_cast<double>(sourceBoids[k]) / static_cast<double>(boidsStepped);
        }
        timing.pairs = median(pairs);
        timing.builds = static_cast<double>(builds);
        timing.buildShare = buildSeconds / (timing.seconds * passes);
        return timing;
    }

    const UpdatePass& updatePass() const { return flock.updatePass(); }

    /// Seconds of the latest timed pass.
    double lastSeconds() const { return times.back(); }

    /// The frame time the next pass takes.
    double nextFrame() const { return dt; }

    /// Makes the next pass's frame time `seconds`, as after a frame in which the program
    /// was held (a window dragged, the process stopped); fed-back frames follow from it.
    void holdFor(double seconds) { dt = seconds; }

    const std::vector<Boid>& boids() const { return flock.boids; }

private:
    Flock flock;
    Frames frames;
    double dt = frameTime;
    std::vector<double> times;
    std::vector<double> pairs;
    int settled = 0;
    // Over the timed passes only.
    std::uint64_t sourcePasses[sourceCount] = {};
    std::uint64_t sourceBoids[sourceCount] = {};
    std::uint64_t boidsStepped = 0;
    std::uint64_t builds = 0;
    double buildSeconds = 0;
};

// Flies the flights in turn, a few runs of passes each, so that whatever the machine does
// meanwhile falls on all of them alike: first the passes in which the automatic counts
// settle, then the timed ones. A run begins with an untimed pass, in which the flock's data
// comes back into the caches the other flocks used. `alongside`, where given, takes its
// turn before each run of the flights.
void flyTogether(const std::vector<Flight*>& flights, int passes,
                 const std::function<void()>& alongside = {})
{
    constexpr int runs = 8;
    for (Flight* flight : flights)
        flight->settle();
    for (int run = 0; run < runs; ++run)
    {
        if (alongside)
            alongside();
        for (Flight* flight : flights)
        {
            flight->pass(false);
            for (int pass = 0; pass < passes / runs; ++pass)
                flight->pass(true);
        }
    }
}

// The process's memory in use now, in MB (0 where the system does not tell).
double residentMegabytes()
{
#if defined(__linux__)
    std::FILE* const statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                      (1024.0 * 1024.0)
                : 0;
#else
    return 0;
#endif
}

/// Each boid's neighbours within the largest radius, before the pass: the earlier ones (the
/// boids whose new state its step reads) and how many in all.
struct Chain
{
    std::vector<std::vector<std::uint32_t>> earlier;
    std::vector<std::size_t> neighbours;
};

Chain chainOf(const std::vector<Boid>& boids, double scale)
{
    const double radius = 200 * scale;
    // Cells a radius wide: a neighbour is in the 3 x 3 cells around a boid's own.
    const auto cellOf = [&](double v) { return static_cast<long long>(std::floor(v / radius)); };
    std::map<std::pair<long long, long long>, std::vector<std::uint32_t>> cells;
    for (std::size_t i = 0; i < boids.size(); ++i)
        cells[{cellOf(boids[i].x), cellOf(boids[i].y)}].push_back(static_cast<std::uint32_t>(i));
    Chain chain;
    chain.earlier.resize(boids.size());
    chain.neighbours.assign(boids.size(), 0);
    for (std::size_t i = 0; i < boids.size(); ++i)
    {
        const long long cx = cellOf(boids[i].x);
        const long long cy = cellOf(boids[i].y);
        for (long long dx = -1; dx <= 1; ++dx)
        {
            for (long long dy = -1; dy <= 1; ++dy)
            {
                const auto cell = cells.find({cx + dx, cy + dy});
                if (cell == cells.end())
                    continue;
                for (const std::uint32_t j : cell->second)
                {
                    const double ox = boids[i].x - boids[j].x;
                    const double oy = boids[i].y - boids[j].y;
                    if (j == i || !(std::sqrt(ox * ox + oy * oy) <= radius))
                        continue;
                    ++chain.neighbours[i];
                    if (j < i)
                        chain.earlier[i].push_back(j);
                }
            }
        }
    }
    return chain;
}

/// The most any schedule on any number of threads can shorten the pass: work / span, with
/// each boid's step weighed as its neighbours plus `fixed`, the cost of a step without
/// neighbours in units of one neighbour's; the span is the heaviest chain of boids each
/// reading the one before.
double threadsLimit(const Chain& chain, double fixed)
{
    std::vector<double> longest;
    longest.resize(chain.neighbours.size());
    double work = 0;
    double span = 0;
    for (std::size_t i = 0; i < longest.size(); ++i)
    {
        const double weight = static_cast<double>(chain.neighbours[i]) + fixed;
        double before = 0;
        for (const std::uint32_t j : chain.earlier[i])
            before = std::max(before, longest[j]);
        longest[i] = before + weight;
        work += weight;
        span = std::max(span, longest[i]);
    }
    return span > 0 ? work / span : 0;
}

/// threadsLimit for a schedule that cannot see where a boid lands before it has stepped:
/// boid i then waits for every earlier boid j within the largest radius plus j's own step
/// in the pass (`steps`, as far as each boid of `before` moved), as any of them may land
/// among its neighbours. That is the least any such schedule waits for, with steps known
/// to the bit; the bounded grid's allowances only add to it. After a long frame the steps
/// pass the radius, and this limit falls far below the one before the pass. Like
/// threadsLimit it weighs each step whole: a step that scans the boids already landed
/// before it waits puts less on the chain, and can pass it.
double threadsLimitWithSteps(const Chain& chain, const std::vector<Boid>& before,
                             const std::vector<double>& steps, double scale, double fixed)
{
    const double radius = 200 * scale;
    const std::size_t count = before.size();
    std::vector<double> xs(count);
    std::vector<double> ys(count);
    std::vector<double> waitSquared(count);
    for (std::size_t j = 0; j < count; ++j)
    {
        xs[j] = before[j].x;
        ys[j] = before[j].y;
        waitSquared[j] = (radius + steps[j]) * (radius + steps[j]);
    }
    std::vector<double> longest(count);
    double work = 0;
    double span = 0;
    // Every earlier boid is looked at: the steps after a long frame reach most of the window.
    for (std::size_t i = 0; i < count; ++i)
    {
        double waited = 0;
        for (std::size_t j = 0; j < i; ++j)
        {
            const double dx = xs[i] - xs[j];
            const double dy = ys[i] - ys[j];
            if (dx * dx + dy * dy <= waitSquared[j])
                waited = std::max(waited, longest[j]);
        }
        const double weight = static_cast<double>(chain.neighbours[i]) + fixed;
        longest[i] = waited + weight;
        work += weight;
        span = std::max(span, longest[i]);
    }
    return span > 0 ? work / span : 0;
}

/// How far each boid of `before` moves in one pass of frame time dt, unwrapped.
std::vector<double> stepsOf(const std::vector<Boid>& before, double scale, double dt)
{
    Flock probe(scale);
    probe.boids = before;
    probe.update(dt);
    std::vector<double> steps(before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        steps[k] = std::hypot(probe.boids[k].x - before[k].x, probe.boids[k].y - before[k].y);
    return steps;
}

/// Seconds of a step without neighbours: the rules' terms and the move of two of the formed
/// flock's boids, set farther apart than the largest radius, by the reference pass.
double stepWithoutNeighbours(const Flock& formed)
{
    std::vector<Boid> pair(formed.boids.begin(), formed.boids.begin() + 2);
    constexpr int passes = 20000;
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < passes; ++pass)
    {
        pair[0].x = 0;
        pair[1].x = 1000 * formed.scale;
        pair[0].y = pair[1].y = 0;
        referenceUpdate(pair, frameTime);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return seconds / (2.0 * passes);
}

/// The cost of a step without neighbours in units of one neighbour's (threadsLimit's
/// `fixed`); a neighbour's is the one-thread pass less its steps' own, over its pairs.
double stepInNeighbours(const Flock& formed, const Timing& one)
{
    const double ownStep = stepWithoutNeighbours(formed);
    const double boids = static_cast<double>(formed.boids.size());
    const double perNeighbour = one.pairs > 0 ? (one.seconds - ownStep * boids) / one.pairs : 0;
    return perNeighbour > 0 ? ownStep / perNeighbour : 0;
}

int passesFor(std::size_t boids)
{
    return boids <= 2000 ? 120 : boids <= 10000 ? 40 : 16;
}

std::string situationRow(const Size& size, const Flock& formed)
{
    const int passes = passesFor(size.boids);
    Flight fixed5Flight(formed, Frames::Fixed5, 0);
    Flight fedBackFlight(formed, Frames::FedBack, 0);
    Flight fixed33Flight(formed, Frames::Fixed33, 0);
    // What one flying flock holds: the others have not flown yet.
    fixed5Flight.settle();
    const double megabytes = residentMegabytes();
    flyTogether({&fixed5Flight, &fedBackFlight, &fixed33Flight}, passes);
    const Timing fixed5 = fixed5Flight.timing();
    const Timing fedBack = fedBackFlight.timing();
    const Timing fixed33 = fixed33Flight.timing();
    Flight busyOneFlight(formed, Frames::Fixed5, 1);
    Flight busyAutomaticFlight(formed, Frames::Fixed5, 0);
    {
        const BusyMachine busy;
        flyTogether({&busyOneFlight, &busyAutomaticFlight}, passes);
    }
    const Timing busyOne = busyOneFlight.timing();
    const Timing busyAutomatic = busyAutomaticFlight.timing();
    // Of the two long-frame flights, the one the lists served less.
    const std::size_t lists = indexOf(SourceKind::lists);
    const Timing& longer = fedBack.boidShare[lists] <= fixed33.boidShare[lists] ? fedBack : fixed33;
    std::string sourceShares;
    for (std::size_t k = 0; k < sourceCount; ++k)
    {
        char share[40];
        std::snprintf(share, sizeof share, "%s%.0f (%.0f)", k == 0 ? "" : " / ",
                      100 * longer.passShare[k], 100 * longer.boidShare[k]);
        sourceShares += share;
    }
    char row[400];
    std::snprintf(row, sizeof row,
                  "| %zu | %g | %.3f (%u) | %.3f (%u) | %.2f | %.3f (%u) | %.2f | %s | %.3f | "
                  "%.3f (%u) | %.2f | %.0f |\n",
                  size.boids, size.scale, fixed5.seconds * 1e3, fixed5.threads,
                  fedBack.seconds * 1e3, fedBack.threads, fedBack.seconds / fixed5.seconds,
                  fixed33.seconds * 1e3, fixed33.threads, fixed33.seconds / fixed5.seconds,
                  sourceShares.c_str(), busyOne.seconds * 1e3, busyAutomatic.seconds * 1e3,
                  busyAutomatic.threads, busyAutomatic.seconds / busyOne.seconds, megabytes);
    return row;
}

std::string detailRow(const Size& size, const Flock& formed)
{
    // The reference is a full scan per rule and boid: past 10,000 boids it would take
    // minutes, and it is left out. It takes its turns between the flights' runs, so that
    // the speed-ups compare times the machine gave alike.
    std::vector<double> referenceTimes;
    const auto flyReference = [&]
    {
        for (int run = 0; run < (size.boids <= 2000 ? 4 : 1); ++run)
        {
            Flock copy = formed;
            const Clock::time_point start = Clock::now();
            referenceUpdate(copy.boids, frameTime);
            referenceTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    };
    const int passes = passesFor(size.boids);
    Flight singleFlight(formed, Frames::Fixed5, 1);
    Flight automaticFlight(formed, Frames::Fixed5, 0);
    if (size.boids <= 10000)
        flyTogether({&singleFlight, &automaticFlight}, passes, flyReference);
    else
        flyTogether({&singleFlight, &automaticFlight}, passes);
    const double referenceSeconds = referenceTimes.empty() ? 0 : median(referenceTimes);
    const std::string reference =
        referenceTimes.empty() ? "-" : std::to_string(referenceSeconds * 1e3).substr(0, 8);
    const auto ratio = [&](double seconds) {
        return referenceSeconds > 0 ? std::to_string(referenceSeconds / seconds).substr(0, 4) : "-";
    };
    const Timing one = singleFlight.timing();
    const Timing automatic = automaticFlight.timing();
    const double fixed = stepInNeighbours(formed, one);
    const double limit = threadsLimit(chainOf(formed.boids, formed.scale), fixed);
    char row[400];
    std::snprintf(row, sizeof row,
                  "| %zu | %g | %s | %.3f | %s | %u | %.3f | %s | %.2f | %.1f | %.0f | %.0f | %.2f "
                  "| %.0f %% | "
                  "%.1f | %.1f |\n",
                  size.boids, size.scale, reference.c_str(), one.seconds * 1e3,
                  ratio(one.seconds).c_str(), automatic.threads, automatic.seconds * 1e3,
                  ratio(automatic.seconds).c_str(), one.seconds / automatic.seconds, limit, fixed,
                  one.pairs, one.pairs > 0 ? one.seconds * 1e9 / one.pairs : 0.0,
                  100 * one.buildShare, one.builds > 0 ? passes / one.builds : 0.0,
                  static_cast<double>(singleFlight.updatePass().neighbourLists().memoryBytes()) /
                      one.pairs);
    return row;
}

// Each pass's seconds of both flights, and the automatic flight's thread counts.
struct Turns
{
    std::vector<double> automatic;
    std::vector<double> one;
    std::vector<unsigned> threads;
};

// Flies both flights pass by pass, in turns, so that each pass of one meets the machine as
// the other's did.
Turns flyInTurns(Flight& automatic, Flight& one, int passes)
{
    Turns turns;
    for (int pass = 0; pass < passes; ++pass)
    {
        automatic.pass(true);
        one.pass(true);
        turns.automatic.push_back(automatic.lastSeconds());
        turns.one.push_back(one.lastSeconds());
        turns.threads.push_back(automatic.updatePass().threadsUsed());
    }
    return turns;
}

double sumOf(const std::vector<double>& values, std::size_t first, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = first; i < first + count && i < values.size(); ++i)
        sum += values[i];
    return sum;
}

/// The machine turns busy under a formed flock flying on its automatic threads, then idle
/// again: how much the passes cost while the count comes down, and how soon it goes back up.
std::string switchRow(const Size& size, const Flock& formed, BusyMachine::Loops where)
{
    constexpr int idlePasses = 300;
    constexpr int busyPasses = 300;
    constexpr std::size_t soon = 60;
    Flight automatic(formed, Frames::Fixed5, 0);
    Flight one(formed, Frames::Fixed5, 1);
    automatic.settle();
    one.settle();
    const Turns before = flyInTurns(automatic, one, idlePasses);
    Turns busy;
    {
        const BusyMachine loops(where);
        busy = flyInTurns(automatic, one, busyPasses);
    }
    const Turns after = flyInTurns(automatic, one, idlePasses);
    const unsigned idleThreads = before.threads.back();
    std::size_t back = 0;
    while (back < after.threads.size() && after.threads[back] < idleThreads)
        ++back;
    const double idleSeconds = sumOf(before.automatic, before.automatic.size() - soon, soon);
    char backText[32];
    if (back < after.threads.size())
        std::snprintf(backText, sizeof backText, "%zu", back + 1);
    else
        std::snprintf(backText, sizeof backText, "> %zu", after.threads.size());
    char row[300];
    std::snprintf(
        row, sizeof row,
        "| %zu | %g | %s | %.3f (%u) | %.2f | %.2f | %.3f | %u | %s | %.2f | %.3f (%u) |\n",
        size.boids, size.scale,
        where == BusyMachine::Loops::Threads ? "threads" : "another program",
        idleSeconds / soon * 1e3, idleThreads,
        sumOf(busy.automatic, 0, soon) / sumOf(busy.one, 0, soon),
        sumOf(busy.automatic, 0, busyPasses) / sumOf(busy.one, 0, busyPasses),
        sumOf(busy.one, 0, busyPasses) / busyPasses * 1e3, busy.threads.back(), backText,
        sumOf(after.automatic, 0, soon) / idleSeconds,
        sumOf(after.automatic, idlePasses - soon, soon) / soon * 1e3, after.threads.back());
    return row;
}

std::vector<Size> sizesFrom(int argc, char** argv, const std::vector<Size>& defaults)
{
    if (argc <= 1)
        return defaults;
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

// The table of a machine that turns busy and idle again, for the sizes that have threads.
void printSwitches(const std::vector<Size>& sizes)
{
    std::printf(
        "\nThe machine turns busy (a busy loop on every core, as threads of this process or as "
        "another program in a session of its own) under a flock flying at 5 ms "
        "frames on the automatic threads, then idle again, with a one-thread flight of the "
        "same flock taking every other pass: the automatic flight's mean ms over its last 60 "
        "idle passes (its count in brackets); its time over the first 60 and the first 300 "
        "busy passes against the one-thread flight's over the same passes; the one-thread "
        "flight's busy ms, and the automatic count when the loops stop; the passes after "
        "that until the automatic count is back, its time over the first 60 idle passes "
        "against the 60 before the loops, and its ms and count after 300 idle passes\n\n");
    std::printf(
        "| boids | scale | loops | idle: automatic | busy: first 60 | busy: first 300 | busy: 1 "
        "thread | busy: count | back in | idle again: first 60 | after 300 |\n");
    std::printf("|------:|------:|------|------:|------:|------:|------:|"
                "------:|------:|------:|------:|\n");
    for (const Size& size : sizes)
    {
        // Below the threads' least flock there is nothing to switch; above 10,000 boids a
        // busy one-thread pass takes a second or more.
        if (size.boids < ThreadTuner::minBoids || size.boids > 10000)
            continue;
        const Flock formed = formedFlock(size.boids, warmUpPasses, size.scale);
        for (const BusyMachine::Loops where :
             {BusyMachine::Loops::Threads, BusyMachine::Loops::OtherProgram})
        {
            std::printf("%s", switchRow(size, formed, where).c_str());
            std::fflush(stdout);
        }
    }
}

// The stall flight: a settled flock on fed-back frames gets one long frame, and flies on
// fed-back frames until its passes are back at their settled pace.
constexpr double stalls[] = {0.1, 0.3, 1, 3};

double stallBudget()
{
    const char* const text = std::getenv("BOIDS_BENCH_STALL_BUDGET");
    const double seconds = text != nullptr ? std::strtod(text, nullptr) : 0;
    return seconds > 0 ? seconds : StallWatch::budget;
}

/// Where BOIDS_BENCH_TRACE names a file, writes every pass of the stall flights to it.
class StallTrace
{
public:
    StallTrace()
    {
        const char* const path = std::getenv("BOIDS_BENCH_TRACE");
        if (path == nullptr || *path == '\0')
            return;
        file = std::fopen(path, "w");
        if (file == nullptr)
            std::fprintf(stderr, "boids_bench: cannot write %s; no trace\n", path);
        else
            std::fprintf(file, "boids,scale,stall,pass,dt,pass_ms,threads\n");
    }
    ~StallTrace()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    StallTrace(const StallTrace&) = delete;
    StallTrace& operator=(const StallTrace&) = delete;

    /// `pass` counts from the stall's own pass, 0; the settled passes before it are
    /// negative.
    void add(const Size& size, double stall, int pass, double dt, double seconds, unsigned threads)
    {
        if (file != nullptr)
            std::fprintf(file, "%zu,%g,%g,%d,%.6f,%.3f,%u\n", size.boids, size.scale, stall, pass,
                         dt, seconds * 1e3, threads);
    }

private:
    std::FILE* file = nullptr;
};

/// One stall flown from a copy of a settled flight: its row of the table.
std::string stallRow(const Size& size, const Flight& settled, double stall, double fixed,
                     StallTrace& trace)
{
    Flight flight = settled;
    std::vector<double> pace;
    // These passes also warm the copy's threads.
    for (int pass = -StallWatch::pacePasses; pass < 0; ++pass)
    {
        const double dt = flight.nextFrame();
        flight.pass(true);
        pace.push_back(flight.lastSeconds());
        trace.add(size, stall, pass, dt, flight.lastSeconds(), flight.updatePass().threadsUsed());
    }
    StallWatch watch(pace);
    const unsigned settledThreads = flight.updatePass().threadsUsed();
    const double budget = stallBudget();
    flight.holdFor(stall);
    // The flock before the slowest pass, for the threads' limit in the trap.
    std::vector<Boid> before;
    std::vector<Boid> beforeWorst;
    double worstFrame = 0;
    while (!watch.back() && watch.flown() < budget)
    {
        const double dt = flight.nextFrame();
        before = flight.boids();
        flight.pass(true);
        const double seconds = flight.lastSeconds();
        trace.add(size, stall, static_cast<int>(watch.passes()), dt, seconds,
                  flight.updatePass().threadsUsed());
        watch.add(seconds, seconds + drawingSeconds);
        if (watch.worstAt() + 1 == watch.passes())
        {
            worstFrame = dt;
            beforeWorst.swap(before);
        }
    }
    const Chain chain = chainOf(beforeWorst, size.scale);
    const double limit = threadsLimit(chain, fixed);
    const double limitWithSteps = threadsLimitWithSteps(
        chain, beforeWorst, stepsOf(beforeWorst, size.scale, worstFrame), size.scale, fixed);
    char row[300];
    std::snprintf(row, sizeof row,
                  "| %zu | %g | %g | %.3f (%u) | %s | %s | %.1f | %.3f | %.1f | %.1f | %.3f (%u) "
                  "|\n",
                  size.boids, size.scale, stall, watch.pace() * 1e3, settledThreads,
                  watch.backText().c_str(), watch.passesText().c_str(), watch.worst() * 1e3,
                  worstFrame, limit, limitWithSteps, flight.lastSeconds() * 1e3,
                  flight.updatePass().threadsUsed());
    return row;
}

void printStalls(const std::vector<Size>& sizes)
{
    std::printf(
        "\nThe stall flight: a formed flock on the automatic threads flies %d passes with "
        "the frame time fed back (the pass plus %.0f ms of drawing), then %d more, over "
        "which the median of the mean of %d passes running is its settled pace; then one pass "
        "with the stall as its frame time, and fed-back passes until %d passes running take "
        "at most %.2f times that pace on average, or "
        "until %.0f s of frames have passed since the stall (\"never\"). Each stall flies "
        "its own copy of the settled flight. The columns: the settled ms per pass (the "
        "count in brackets); the seconds of frames (passes and drawing) from the stall "
        "until the first of those passes, and the passes until it; the slowest pass since "
        "the stall and its frame time; the threads' limit (work / span, as below the first "
        "table) of the flock as it stood before that pass, and the same with each boid "
        "waiting also for the earlier boids whose step in that pass could bring them within "
        "the radius (what a schedule that cannot see where a boid lands before it steps must "
        "wait for); the last pass's ms and count\n\n",
        settlingPasses, drawingSeconds * 1e3, StallWatch::pacePasses, StallWatch::backPasses,
        StallWatch::backPasses, StallWatch::backWithin, stallBudget());
    std::printf("| boids | scale | stall s | settled ms | back after s | passes | worst ms | "
                "its frame s | threads' limit there | with the steps | at the end ms |\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|------:|------:|"
                "------:|------:|\n");
    StallTrace trace;
    for (const Size& size : sizes)
    {
        const Flock formed = formedFlock(size.boids, warmUpPasses, size.scale);
        // A few one-thread passes give the step's weight in neighbours for the limit.
        Flight one(formed, Frames::Fixed5, 1);
        one.pass(false);
        for (int pass = 0; pass < 4; ++pass)
            one.pass(true);
        const double fixed = stepInNeighbours(formed, one.timing());
        Flight settled(formed, Frames::FedBack, 0);
        settled.settle();
        for (const double stall : stalls)
        {
            std::printf("%s", stallRow(size, settled, stall, fixed, trace).c_str());
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool onlySwitches = mode == "--switch";
    const bool onlyStalls = mode == "--stall";
    const std::vector<Size> runSizes = {{100, 1},  {500, 1},   {1000, 1},  {2000, 1},
                                        {5000, 1}, {10000, 1}, {20000, 1}, {50000, 0.25}};
    const std::vector<Size> stallSizes = {{2000, 1},     {10000, 1},    {20000, 1},   {2000, 0.25},
                                          {10000, 0.25}, {20000, 0.25}, {50000, 0.25}};
    const std::vector<Size> sizes = onlyStalls     ? sizesFrom(argc - 1, argv + 1, stallSizes)
                                    : onlySwitches ? sizesFrom(argc - 1, argv + 1, runSizes)
                                                   : sizesFrom(argc, argv, runSizes);
    std::printf("Update pass on flocks formed over %d frames in %gx%g, %u cores (AVX2: %s)\n\n",
                warmUpPasses, windowSize, windowSize, WorkerPool::cores(),
                cpuHasAvx2() ? "yes" : "no");
    if (onlySwitches)
    {
        printSwitches(sizes);
        return 0;
    }
    if (onlyStalls)
    {
        printStalls(sizes);
        return 0;
    }
    std::printf("As the program runs it: mean ms per pass with the automatic threads (the "
                "count in brackets) at the window's 5 ms frames, with the frame time fed back "
                "(the pass plus %.0f ms of drawing), at 33 ms frames, and with a busy loop on "
                "every core; of the fed-back and 33 ms flights, the one the lists served less: the "
                "shares of its passes (and of its boids, in brackets) in %% that took their "
                "candidates from each source; the process's memory in use with one flock flying at "
                "5 ms frames\n\n",
                drawingSeconds * 1e3);
    std::string sourceNames;
    for (std::size_t k = 0; k < sourceCount; ++k)
        sourceNames += std::string(k == 0 ? "" : " / ") + stages[k].name;
    std::printf("| boids | scale | 5 ms frames | fed back | ratio | 33 ms frames | ratio | %s | "
                "busy: 1 thread | busy: automatic | ratio | MB |\n",
                sourceNames.c_str());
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
                "pass, taken in turns with the flock's own); the flock's own pass is the mean "
                "over consecutive passes\n\n");
    std::printf("The threads' gain is the automatic count's over one thread; the threads' limit "
                "is work / span of the formed flock's chain of boids each reading its earlier "
                "neighbours' new state, each step weighed as its neighbours plus the cost of a "
                "step without neighbours (measured on the same boids spread apart, in "
                "neighbours: the next column): no schedule on any number of threads beats it\n\n");
    std::printf("| boids | scale | reference ms | 1 thread ms | speed-up | threads | automatic "
                "ms | speed-up | threads' gain | threads' limit | step in neighbours | neighbour "
                "pairs | ns/pair, 1 thread | list builds | passes per build | lists bytes/pair "
                "|\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|------:|------:|------:"
                "|------:|------:|------:|------:|------:|------:|\n");
    for (const std::string& row : details)
        std::printf("%s", row.c_str());
    printSwitches(sizes);
}
