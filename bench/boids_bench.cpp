// Times the flock's update pass against the reference pass on formed flocks of several
// sizes and prints one table row per size.
//
//   boids_bench [size ...]     default sizes: 100 500 1000 2000 5000 10000

#include "bench/formed_flock.hpp"
#include "sim/flock.hpp"
#include "sim/update_pass.hpp"
#include "sim/wrap.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int warmUpPasses = 300;

// Whether the CPU has AVX2, which the pass's distance loop uses where it was built for it.
const char* avx2()
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2") ? "yes" : "no";
#else
    return "not an x86 CPU";
#endif
}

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
    double fast;
    double speedUp;
    double pairs;
};

Row measure(std::size_t size)
{
    Flock state = formedFlock(size, warmUpPasses);
    Flock timed(1);
    const int runs = size <= 1000 ? 31 : size <= 2000 ? 15 : 7;
    std::vector<double> reference, fast, ratios, pairs;
    UpdatePass counter;
    for (int run = 0; run < runs; ++run)
    {
        // Both passes start from the same state, one right after the other, so that a
        // drift in the machine's speed touches both; the state then moves on by one frame.
        timed.boids = state.boids;
        reference.push_back(
            secondsOf([](Flock& f) { referenceUpdate(f.boids, frameTime); }, timed));
        timed.boids = state.boids;
        fast.push_back(secondsOf([](Flock& f) { f.update(frameTime); }, timed));
        ratios.push_back(reference.back() / fast.back());
        counter.run(state.boids, frameTime);
        pairs.push_back(static_cast<double>(counter.neighbourPairs()));
        wrapAll(state);
    }
    return {median(reference), median(fast), median(ratios), median(pairs)};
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
    std::printf("Update pass, median per pass, flock formed over %d frames in %gx%g (AVX2: %s)\n\n",
                warmUpPasses, windowSize, windowSize, avx2());
    std::printf("| boids | reference ms | fast ms | speed-up | neighbour pairs | fast ns/pair |\n");
    std::printf("|------:|-------------:|--------:|---------:|----------------:|-------------:|\n");
    for (const std::size_t size : sizes)
    {
        const Row row = measure(size);
        std::printf("| %zu | %.3f | %.3f | %.1f | %.0f | %.2f |\n", size, row.reference * 1e3,
                    row.fast * 1e3, row.speedUp, row.pairs,
                    row.pairs > 0 ? row.fast * 1e9 / row.pairs : 0.0);
        std::fflush(stdout);
    }
}
