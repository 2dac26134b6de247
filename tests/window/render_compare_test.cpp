// Draws one flock state per shape and batched into offscreen targets of the window's size
// and compares the pictures. Needs an X display (run under Xvfb).

#include "app/flock_renderer.hpp"
#include "sim/flock.hpp"

#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <random>

namespace
{

// A flock of several hundred boids with every heading, crowded in places, some on the
// same point and some across the window's edges.
Flock crowdedFlock(double scale)
{
    Flock flock(scale);
    std::mt19937_64 random(static_cast<std::uint64_t>(scale * 1000));
    std::uniform_real_distribution<double> across(-15, 865);
    std::uniform_real_distribution<double> heading(0, 360);
    for (int i = 0; i < 400; ++i)
    {
        if (i % 10 == 0 && !flock.boids.empty())
        {
            const Boid& other = flock.boids[flock.boids.size() / 2];
            flock.addBoidAt(other.x + i % 3, other.y);
        }
        else
        {
            const double x = across(random);
            flock.addBoidAt(x, i % 4 == 0 ? 425 + x / 20 : across(random));
        }
    }
    for (Boid& boid : flock.boids)
        boid.velocity.angle = heading(random);
    flock.update(0.0); // places every shape with its heading
    return flock;
}

sf::Image perShape(const Flock& flock, sf::RenderTexture& target)
{
    target.clear(sf::Color(0, 0, 0, 255));
    for (const Boid& boid : flock.boids)
        target.draw(boid.shape);
    target.display();
    return target.getTexture().copyToImage();
}

sf::Image batched(const Flock& flock, sf::RenderTexture& target)
{
    FlockRenderer renderer;
    renderer.clear();
    for (const Boid& boid : flock.boids)
        renderer.add(boid.shape);
    target.clear(sf::Color(0, 0, 0, 255));
    renderer.draw(target);
    target.display();
    return target.getTexture().copyToImage();
}

class SamePicture : public testing::TestWithParam<double>
{
};

TEST_P(SamePicture, AsDrawingEachShape)
{
    const Flock flock = crowdedFlock(GetParam());
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(850, 850));
    const sf::Image expected = perShape(flock, target);
    const sf::Image actual = batched(flock, target);

    int differing = 0, green = 0;
    for (unsigned y = 0; y < 850; ++y)
    {
        for (unsigned x = 0; x < 850; ++x)
        {
            differing += expected.getPixel(x, y) != actual.getPixel(x, y) ? 1 : 0;
            green += expected.getPixel(x, y).g != 0 ? 1 : 0;
        }
    }
    std::printf("scale %g: %d of %d pixels differ, %d green pixels\n", GetParam(), differing,
                850 * 850, green);
    EXPECT_GT(green, 10000) << "the flock was not drawn";
    EXPECT_LE(differing, 40) << "of " << green << " green pixels";
}

INSTANTIATE_TEST_SUITE_P(Scales, SamePicture, testing::Values(1.0, 2.5));

} // namespace
