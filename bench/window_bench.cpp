// The program's own frame loop in a real window, with a formed flock: events, the update
// pass timed by the flock's clock (so a slow frame makes the next pass's frame time
// longer), the wrap, the batched drawing and the display at the window's 200 frames per
// second. One thread against the automatic threads, on an idle machine and with a busy
// loop on every core, in turns of a few seconds each so that the machine's changes fall on
// both alike. Then, on Linux, a real stall: the process stopped for a second (SIGSTOP and
// SIGCONT from a child), and its frames until they are back at their pace. Needs a display;
// under Xvfb:  xvfb-run -a boids_window_bench [--stall] [size ...]  (--stall: the stop only)
//
// Started from an interactive shell rather than a script, the shell reports the process as
// stopped and hands back the prompt at the stall; the process goes on by itself a second
// later, in the background.

#include "app/application.hpp"
#include "app/flock_renderer.hpp"
#include "bench/busy_machine.hpp"
#include "bench/formed_flock.hpp"
#include "bench/median.hpp"
#include "bench/stall_watch.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Event.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(__linux__)
#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// One frame as the program's loop runs it: the events, the pass and the drawing. The pass's
// seconds.
double flyFrame(sf::RenderWindow& window, Flock& flock, FlockRenderer& renderer)
{
    sf::Event event;
    while (window.pollEvent(event))
    {
    }
    const Clock::time_point passStart = Clock::now();
    flock.update();
    const double pass = secondsSince(passStart);
    showFlock(window, flock, renderer);
    return pass;
}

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
        const double pass = flyFrame(window, flock, renderer);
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
    const double middle = median(setting.frames);
    const auto count = static_cast<double>(setting.frames.size());
    std::printf("| %zu | %s | %s | %.1f | %.2f | %.2f | %.2f | %u |\n", size, machine,
                setting.threads == 1 ? "1" : "automatic", count / setting.wallSeconds, middle * 1e3,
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

#if defined(__linux__)
// The stop, and the frames flown before it whose frames give the pace.
constexpr double stopSeconds = 1;
constexpr double beforeSeconds = 2;

/// Stops the whole process, every thread, for `stopSeconds` as Ctrl-Z and `fg` would: a child
/// sends SIGSTOP and, a second later, SIGCONT, and is waited for. False where no child can
/// be had.
bool stopProcess()
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // Only async-signal-safe calls in the child of a process with threads.
        timespec pause{};
        pause.tv_sec = static_cast<time_t>(stopSeconds);
        kill(parent, SIGSTOP);
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
        {
        }
        kill(parent, SIGCONT);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}

/// The frame loop on the automatic threads, settled for a turn, then the stop: the frames
/// until they are back at their pace before it.
void stallRow(sf::RenderWindow& window, std::size_t size, const Flock& formed)
{
    FlockRenderer renderer;
    Flock flock = formed;
    flock.setThreads(0);
    std::vector<double> before;
    const auto frame = [&] { return flyFrame(window, flock, renderer); };
    flock.clock.restart();
    for (const Clock::time_point start = Clock::now(); secondsSince(start) < turnSeconds;)
        frame();
    Clock::time_point frameStart = Clock::now();
    for (const Clock::time_point start = frameStart; secondsSince(start) < beforeSeconds;)
    {
        frame();
        const Clock::time_point now = Clock::now();
        before.push_back(std::chrono::duration<double>(now - frameStart).count());
        frameStart = now;
    }
    StallWatch watch(before);
    const Clock::time_point stopStart = Clock::now();
    if (!stopProcess())
    {
        std::printf("| %zu | - | no child process for the stop: skipped |\n", size);
        return;
    }
    // The frame of the stop counts from its end: the pass with the long frame time, and
    // its drawing.
    frameStart = Clock::now();
    const double stopped = std::chrono::duration<double>(frameStart - stopStart).count();
    double worstPass = 0;
    double worstFrameTime = 0;
    while (!watch.back() && watch.flown() < StallWatch::budget)
    {
        const double pass = frame();
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - frameStart).count();
        frameStart = now;
        watch.add(seconds, seconds);
        if (watch.worstAt() + 1 == watch.passes())
        {
            worstPass = pass;
            worstFrameTime = static_cast<double>(flock.frameTime.asSeconds());
        }
    }
    std::printf("| %zu | %u | %.2f | %.2f | %s | %s | %.1f | %.1f (%.3f) | %.2f |\n", size,
                flock.updatePass().threadsUsed(), watch.pace() * 1e3, stopped,
                watch.backText().c_str(), watch.passesText().c_str(), watch.worst() * 1e3,
                worstPass * 1e3, worstFrameTime,
                watch.flown() / static_cast<double>(watch.passes()) * 1e3);
    std::fflush(stdout);
}
#endif

void printStalls(sf::RenderWindow& window, const std::vector<std::size_t>& sizes,
                 const std::vector<Flock>& formed)
{
#if defined(__linux__)
    std::printf(
        "\nThe process stopped for %.0f s (SIGSTOP, then SIGCONT, from a child) under the "
        "frame loop on the automatic threads, after a turn to settle: the threads of the "
        "last frame; the pace before it, the median over %.0f s of frames of the mean of %d "
        "frames running (ms); the stop as the process saw it (s); the seconds of frames "
        "after it until %d frames running take at most %.2f times that pace on average "
        "(\"never\" within %.0f s), and the frames until then; the slowest frame after it, "
        "its pass (ms) and that pass's frame time (s); the mean frame since the stop (ms)\n\n",
        stopSeconds, beforeSeconds, StallWatch::backPasses, StallWatch::backPasses,
        StallWatch::backWithin, StallWatch::budget);
    std::printf("| boids | threads | frame ms before | stop s | back after s | frames | worst "
                "frame ms | its pass ms (frame time s) | mean frame ms since |\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|------:|------:|\n");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        stallRow(window, sizes[i], formed[i]);
#else
    (void)window;
    (void)sizes;
    (void)formed;
    std::printf("\nThe process stopped for a second: skipped, Linux only\n");
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // --stall: only the stopped process.
    const bool onlyStalls = argc > 1 && std::string(argv[1]) == "--stall";
    const int first = onlyStalls ? 2 : 1;
    std::vector<std::size_t> sizes = {2000, 5000, 10000};
    if (argc > first)
    {
        sizes.clear();
        for (int i = first; i < argc; ++i)
            sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    sf::RenderWindow window(sf::VideoMode(850, 850), "Boids");
    window.setFramerateLimit(200);

    std::vector<Flock> formed;
    formed.reserve(sizes.size());
    for (const std::size_t size : sizes)
        formed.push_back(formedFlock(size, 300));
    if (!onlyStalls)
    {
        std::printf("The frame loop in an 850x850 window, turns of %.0f s, %d counted per "
                    "setting, %u cores: frames per second, the median frame, the mean update "
                    "pass, the program's CPU seconds per second (a busy machine's loops left "
                    "out), and the threads of the last pass\n\n",
                    turnSeconds, turns - 1, WorkerPool::cores());
        std::printf("| boids | machine | threads | frames/s | frame ms | pass ms | CPU s/s | "
                    "threads used |\n");
        std::printf("|------:|------|------|------:|------:|------:|------:|------:|\n");
        for (std::size_t i = 0; i < sizes.size(); ++i)
        {
            compare(window, sizes[i], formed[i], false);
            compare(window, sizes[i], formed[i], true);
        }
    }
    printStalls(window, sizes, formed);
}
