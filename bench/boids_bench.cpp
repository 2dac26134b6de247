// Times the flock's update pass against the reference pass on formed flocks of several
// sizes and prints one table row per size.
//
//   boids_bench [size ...]     default sizes: 100 500 1000 2000 5000 10000

#include "bench/formed_flock.hpp"
#include "sim/cpu_features.hpp"
#include "sim/flock.hpp"
#include "sim/update_pass.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int warmUpPasses = 300;

double secondsOf(void (*work)(Flock&), Flock& flock)
{
    const auto start = std::chrono::steady_clock::now();
    work(flock);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Row
{
    double reference;
    double single;
    double automatic;
    unsigned threads;
    double pairs;
    double buildShare;
    double passesPerBuild;
    double bytesPerPair;
};

// Mean seconds per pass over `passes` consecutive passes of the flock, each followed by
// the wrap, as in the program: the builds of the candidate lists are paid for in the
// figure, and helper threads are as warm as they are in a running flock.
double meanPass(Flock& flock, int passes, std::vector<double>* pairs)
{
    double total = 0;
    for (int run = 0; run < passes; ++run)
    {
        total += secondsOf([](Flock& f) { f.update(frameTime); }, flock);
        if (pairs != nullptr)
            pairs->push_back(static_cast<double>(flock.updatePass().neighbourPairs()));
        wrapAll(flock);
    }
    return total / passes;
}

Row measure(std::size_t size)
{
    // The reference runs on copies of the formed flock; the flock's own pass runs on one
    // copy on one thread and on another with the automatic count of threads, from the
    // same state (both give the same bits).
    const Flock formed = formedFlock(size, warmUpPasses);
    const int referenceRuns = size <= 2000 ? 31 : 5;
    const int passes = size <= 2000 ? 124 : 39;
    std::vector<double> reference;
    for (int run = 0; run < referenceRuns; ++run)
    {
        Flock copy = formed;
        reference.push_back(secondsOf([](Flock& f) { referenceUpdate(f.boids, frameTime); }, copy));
    }

    // One untimed pass first on each, which starts the helper threads.
    Flock single = formed;
    single.setThreads(1);
    single.update(frameTime);
    wrapAll(single);
    std::vector<double> pairs;
    const UpdatePass& pass = single.updatePass();
    const std::uint64_t buildsBefore = pass.listBuilds();
    const double buildSecondsBefore = pass.listBuildSeconds();
    const double one = meanPass(single, passes, &pairs);
    const double builds = static_cast<double>(pass.listBuilds() - buildsBefore);

    Flock automatic = formed;
    automatic.setThreads(0);
    automatic.update(frameTime);
    wrapAll(automatic);
    const double many = meanPass(automatic, passes, nullptr);
    return {median(reference),
            one,
            many,
            automatic.updatePass().threadsUsed(),
            median(pairs),
            (pass.listBuildSeconds() - buildSecondsBefore) / (one * passes),
            builds > 0 ? passes / builds : 0.0,
            static_cast<double>(pass.neighbourLists().memoryBytes()) / median(pairs)};
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes = {100, 500, 1000, 2000, 5000, 10000};
    if (argc > 1)
    {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    std::printf("Update pass, flock formed over %d frames in %gx%g (AVX2: %s): reference median "
                "per pass, the flock's own mean per pass over consecutive passes\n\n",
                warmUpPasses, windowSize, windowSize, cpuHasAvx2() ? "yes" : "no");
    std::printf("%u cores\n\n", WorkerPool::cores());
    std::printf("| boids | reference ms | 1 thread ms | speed-up | threads | automatic ms | "
                "speed-up | neighbour pairs | ns/pair, 1 thread | list builds | passes per build "
                "| lists bytes/pair |\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|------:|------:|------:|"
                "------:|------:|\n");
    for (const std::size_t size : sizes)
    {
        const Row row = measure(size);
        std::printf(
            "| %zu | %.3f | %.3f | %.1f | %u | %.3f | %.1f | %.0f | %.2f | %.0f %% | %.1f | "
            "%.1f |\n",
            size, row.reference * 1e3, row.single * 1e3, row.reference / row.single, row.threads,
            row.automatic * 1e3, row.reference / row.automatic, row.pairs,
            row.pairs > 0 ? row.single * 1e9 / row.pairs : 0.0, row.buildShare * 100,
            row.passesPerBuild, row.bytesPerPair);
        std::fflush(stdout);
    }
}
