// Draws one flock state per shape and batched into offscreen targets of the window's size
// and compares the pictures. Needs an X display (run under Xvfb).

#include "app/flock_renderer.hpp"
#include "sim/model/flock.hpp"
#include "sim/model/look.hpp"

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
    // Seeding from the scale gives each scale its own fixed flock (seed 1000 for 1.0, 2500 for
    // 2.5), so a failing picture can be drawn again.
    std::mt19937_64 random(static_cast<std::uint64_t>(scale * 1000));
    std::uniform_real_distribution<double> across(-15, 865);
    std::uniform_real_distribution<double> heading(0, 360);
    for (int i = 0; i < 400; ++i)
    {
        // Every tenth boid lands 0, 1 or 2 units to the right of one already placed: i = 30 falls
        // on the very same point, i = 10 one unit off. At i = 0 the flock is still empty, so that
        // boid takes the random branch.
        if (i % 10 == 0 && !flock.boids.empty())
        {
            const Boid& other = flock.boids[flock.boids.size() / 2];
            flock.addBoidAt(other.x + i % 3, other.y);
        }
        else
        {
            const double x = across(random);
            // Every fourth i that gets here lies on a shallow slanted line, from y = 424.25 at x =
            // -15 to 468.25 at x = 865, which makes a crowded band.
            flock.addBoidAt(x, i % 4 == 0 ? 425 + x / 20 : across(random));
        }
    }
    for (Boid& boid : flock.boids)
        boid.velocity.angle = heading(random);
    flock.update(0.0); // places every shape with its heading
    return flock;
}

std::vector<sf::CircleShape> shapesOf(const Flock& flock)
{
    std::vector<sf::CircleShape> shapes;
    for (const Boid& boid : flock.boids)
        shapes.push_back(boid.shape);
    return shapes;
}

sf::Image perShape(const std::vector<sf::CircleShape>& shapes, sf::RenderTexture& target)
{
    target.clear(look::background);
    for (const sf::CircleShape& shape : shapes)
        target.draw(shape);
    // The texture holds the finished drawing only after display(), so this must come before the
    // copy.
    target.display();
    return target.getTexture().copyToImage();
}

// Adds the shapes in the order perShape draws them, since where they overlap the order decides the
// pixel.
sf::Image batched(const std::vector<sf::CircleShape>& shapes, sf::RenderTexture& target)
{
    FlockRenderer renderer;
    renderer.clear();
    for (const sf::CircleShape& shape : shapes)
        renderer.add(shape);
    target.clear(look::background);
    renderer.draw(target);
    target.display();
    return target.getTexture().copyToImage();
}

// Pixel counts over one pair of pictures; coloured is taken from the per-shape picture alone.
struct Difference
{
    int differing = 0;
    int coloured = 0;
};

Difference compare(const std::vector<sf::CircleShape>& shapes)
{
    sf::RenderTexture target;
    if (!target.create(850, 850))
        return {-1, 0};
    // Both pictures can share one target because each is copied out as an image before the next
    // clear.
    const sf::Image expected = perShape(shapes, target);
    const sf::Image actual = batched(shapes, target);
    Difference result;
    for (unsigned y = 0; y < 850; ++y)
    {
        for (unsigned x = 0; x < 850; ++x)
        {
            // There is no tolerance: a difference of one step in one channel counts the whole
            // pixel.
            result.differing += expected.getPixel(x, y) != actual.getPixel(x, y) ? 1 : 0;
            result.coloured += expected.getPixel(x, y) != look::background ? 1 : 0;
        }
    }
    return result;
}

class SamePicture : public testing::TestWithParam<double>
{
};

TEST_P(SamePicture, AsDrawingEachShape)
{
    const Difference difference = compare(shapesOf(crowdedFlock(GetParam())));
    std::printf("scale %g: %d of %d pixels differ, %d green pixels\n", GetParam(),
                difference.differing, 850 * 850, difference.coloured);
    // Two empty pictures would match perfectly, so enough drawn pixels are required first.
    EXPECT_GT(difference.coloured, 10000) << "the flock was not drawn";
    EXPECT_LE(difference.differing, 40) << "of " << difference.coloured << " green pixels";
}

INSTANTIATE_TEST_SUITE_P(Scales, SamePicture, testing::Values(1.0, 2.5));

// Other shapes take joins inside the fill; see-through colours show any triangle drawn
// twice.
TEST(SamePicture, ForRoundAndSeeThroughShapes)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<float> across(-20, 870);
    std::vector<sf::CircleShape> shapes;
    for (int i = 0; i < 300; ++i)
    {
        // The remainders have different periods, so the properties mix: i = 9 gives radius 12, 30
        // points, a see-through fill, an opaque outline and thickness 1.
        sf::CircleShape shape(3 + static_cast<float>(i % 17),
                              i % 3 == 0 ? 30 : 3 + static_cast<std::size_t>(i % 4));
        // With the origin at the centre, the shape turns and stretches about its position.
        shape.setOrigin(shape.getRadius(), shape.getRadius());
        shape.setPosition(across(random), across(random));
        shape.setRotation(across(random));
        shape.setScale(1, look::stretch);
        shape.setFillColor(sf::Color(200, 40, 90, i % 7 < 3 ? 120 : 255));
        sf::Color outline = look::outline;
        outline.a = i % 4 == 1 ? 255 : 100;
        shape.setOutlineColor(outline);
        shape.setOutlineThickness(i % 5 == 0 ? 0.f : 1.f + static_cast<float>(i % 3));
        shapes.push_back(shape);
    }
    const Difference difference = compare(shapes);
    std::printf("round and see-through shapes: %d of %d pixels differ, %d coloured\n",
                difference.differing, 850 * 850, difference.coloured);
    EXPECT_GT(difference.coloured, 10000);
    EXPECT_LE(difference.differing, 40);
}

} // namespace
