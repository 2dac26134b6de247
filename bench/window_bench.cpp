// The program's own frame loop in a real window, with a formed flock: events, the update
// pass timed by the flock's clock (so a slow frame makes the next pass's frame time
// longer), the wrap, the batched drawing and the display at the window's 200 frames per
// second. One thread against the automatic threads, on an idle machine and with a busy
// loop on every core, in turns of a few seconds each so that the machine's changes fall on
// both alike. Needs a display; under Xvfb:  xvfb-run -a boids_window_bench [size ...]

#include "app/application.hpp"
#include "app/flock_renderer.hpp"
#include "bench/busy_machine.hpp"
#include "bench/formed_flock.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Seconds of each turn, and turns per setting; the first turn of each is not counted, as
// the automatic count settles in it.
constexpr double turnSeconds = 3;
constexpr int turns = 4;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One setting of threads flying its own copy of the flock, with what its counted turns saw.
struct Setting
{
    unsigned threads;
    Flock flock;
    std::vector<double> frames;
    double passSeconds = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    unsigned threadsUsed = 1;
};

// A turn of the frame loop for `seconds`; counts it where `counted`. `busy` is the busy
// machine, whose own CPU time is left out of the program's.
void turn(sf::RenderWindow& window, FlockRenderer& renderer, Setting& setting, bool counted,
          const BusyMachine* busy)
{
    Flock& flock = setting.flock;
    // The time since the setting's last frame is no frame of its own.
    flock.clock.restart();
    const double cpuBefore = processCpuSeconds() - (busy != nullptr ? busy->cpuSeconds() : 0);
    const Clock::time_point start = Clock::now();
    Clock::time_point frameStart = start;
    while (secondsSince(start) < turnSeconds)
    {
        sf::Event event;
        while (window.pollEvent(event))
        {
        }
        const Clock::time_point passStart = Clock::now();
        flock.update();
        const double pass = secondsSince(passStart);
        showFlock(window, flock, renderer);
        if (!counted)
            continue;
        const Clock::time_point now = Clock::now();
        setting.frames.push_back(std::chrono::duration<double>(now - frameStart).count());
        frameStart = now;
        setting.passSeconds += pass;
    }
    if (!counted)
        return;
    setting.wallSeconds += secondsSince(start);
    setting.cpuSeconds +=
        processCpuSeconds() - (busy != nullptr ? busy->cpuSeconds() : 0) - cpuBefore;
    setting.threadsUsed = flock.updatePass().threadsUsed();
}

void printRow(std::size_t size, const char* machine, const Setting& setting)
{
    std::vector<double> frames = setting.frames;
    std::sort(frames.begin(), frames.end());
    const double median = frames.empty() ? 0 : frames[frames.size() / 2];
    const auto count = static_cast<double>(frames.size());
    std::printf("| %zu | %s | %s | %.1f | %.2f | %.2f | %.2f | %u |\n", size, machine,
                setting.threads == 1 ? "1" : "automatic", count / setting.wallSeconds, median * 1e3,
                count > 0 ? setting.passSeconds / count * 1e3 : 0.0,
                setting.cpuSeconds / setting.wallSeconds, setting.threadsUsed);
    std::fflush(stdout);
}

void compare(sf::RenderWindow& window, std::size_t size, const Flock& formed, bool busyMachine)
{
    FlockRenderer renderer;
    Setting settings[] = {{1, formed, {}}, {0, formed, {}}};
    for (Setting& setting : settings)
        setting.flock.setThreads(setting.threads);
    const std::unique_ptr<BusyMachine> busy =
        busyMachine ? std::make_unique<BusyMachine>() : nullptr;
    for (int round = 0; round < turns; ++round)
    {
        for (Setting& setting : settings)
            turn(window, renderer, setting, round > 0, busy.get());
    }
    for (const Setting& setting : settings)
        printRow(size, busyMachine ? "busy" : "idle", setting);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes = {2000, 5000, 10000};
    if (argc > 1)
    {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    sf::RenderWindow window(sf::VideoMode(850, 850), "Boids");
    window.setFramerateLimit(200);

    std::printf("The frame loop in an 850x850 window, turns of %.0f s, %d counted per setting, "
                "%u cores: frames per second, the median frame, the mean update pass, the "
                "program's CPU seconds per second (a busy machine's loops left out), and the "
                "threads of the last pass\n\n",
                turnSeconds, turns - 1, WorkerPool::cores());
    std::printf("| boids | machine | threads | frames/s | frame ms | pass ms | CPU s/s | "
                "threads used |\n");
    std::printf("|------:|------|------|------:|------:|------:|------:|------:|\n");
    for (const std::size_t size : sizes)
    {
        const Flock formed = formedFlock(size, 300);
        compare(window, size, formed, false);
        compare(window, size, formed, true);
    }
}
