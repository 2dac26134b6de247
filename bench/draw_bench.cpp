// Times whole frames (clear, draw the flock, present) drawn shape by shape and batched,
// with the flock in view and placed outside it, where only the draw calls cost.
// Needs a display; under Xvfb:  xvfb-run -a boids_draw_bench [size ...]

#include "app/flock_renderer.hpp"
#include "bench/formed_flock.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int warmUpFrames = 5;
constexpr int timedFrames = 31;

enum class Way
{
    PerShape,
    Batched
};

// Wall time of one frame. The clock also covers clear() and display(), which cost the same kind of
// work either way, so the ratio of two ways compares whole frames rather than the draw calls
// alone.
double frameSeconds(sf::RenderWindow& window, const Flock& flock, Way way, FlockRenderer& renderer)
{
    const auto start = std::chrono::steady_clock::now();
    window.clear(sf::Color(0, 0, 0, 255));
    if (way == Way::PerShape)
    {
        for (const Boid& boid : flock.boids)
            window.draw(boid.shape);
    }
    else
    {
        renderer.drawBoids(window, flock.boids);
    }
    window.display();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

double medianFrame(sf::RenderWindow& window, const Flock& flock, Way way)
{
    // One renderer serves the whole series, so anything it sets up on first use falls into the
    // warm-up frames.
    FlockRenderer renderer;
    std::vector<double> frames;
    for (int frame = 0; frame < warmUpFrames + timedFrames; ++frame)
    {
        const double seconds = frameSeconds(window, flock, way, renderer);
        if (frame >= warmUpFrames)
            frames.push_back(seconds);
    }
    std::sort(frames.begin(), frames.end());
    // With 31 timed frames this is index 15, with 15 frames on either side; a few slow frames
    // barely move it, as they would a mean.
    return frames[frames.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes = {100, 1000, 2000, 5000, 10000};
    if (argc > 1)
    {
        // Sizes on the command line replace the defaults rather than add to them.
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    sf::RenderWindow window(sf::VideoMode(850, 850), "Boids");
    // With vertical sync on, display() could wait for the screen's refresh and hide the drawing
    // cost.
    window.setVerticalSyncEnabled(false);
    const sf::View inView(sf::FloatRect(0, 0, 850, 850));
    // Spans -100000 to -99150 on both axes, far from the area that inView shows.
    const sf::View outside(sf::FloatRect(-100000, -100000, 850, 850));

    std::printf("Frame time (clear, draw, present), median of %d frames, 850x850 window\n\n",
                timedFrames);
    std::printf("| boids | in view: per shape ms | batched ms | ratio | outside view: per shape ms "
                "| batched ms | ratio |\n");
    std::printf("|------:|------:|------:|------:|------:|------:|------:|\n");
    for (const std::size_t size : sizes)
    {
        // All four series draw this same unmoving flock, so they differ only in view and way of
        // drawing.
        const Flock flock = formedFlock(size, 20);
        window.setView(inView);
        const double shownShapes = medianFrame(window, flock, Way::PerShape);
        const double shownBatch = medianFrame(window, flock, Way::Batched);
        window.setView(outside);
        const double hiddenShapes = medianFrame(window, flock, Way::PerShape);
        const double hiddenBatch = medianFrame(window, flock, Way::Batched);
        // Ratios are batched over per shape: 2 ms against 8 ms prints 0.25, and below 1 batching
        // is faster.
        std::printf("| %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", size, shownShapes * 1e3,
                    shownBatch * 1e3, shownBatch / shownShapes, hiddenShapes * 1e3,
                    hiddenBatch * 1e3, hiddenBatch / hiddenShapes);
        std::fflush(stdout);
    }
}
