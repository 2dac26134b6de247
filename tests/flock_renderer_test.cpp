#include "app/flock_renderer.hpp"
#include "sim/model/look.hpp"

#include <gtest/gtest.h>

namespace
{

sf::FloatRect boundsOf(const std::vector<sf::Vector2f>& points)
{
    sf::VertexArray vertices(sf::Points);
    for (const sf::Vector2f& p : points)
        vertices.append(sf::Vertex(p));
    return vertices.getBounds();
}

struct ShapeCase
{
    float radius;
    std::size_t points;
    float thickness;
};

std::ostream& operator<<(std::ostream& os, const ShapeCase& c)
{
    return os << "radius " << c.radius << ", " << c.points << " points, outline " << c.thickness;
}

class Geometry : public testing::TestWithParam<ShapeCase>
{
};

// The shape reports the bounds of its own outline; the copy must reach exactly as far.
TEST_P(Geometry, OutlineHasTheShapesOwnBounds)
{
    const ShapeCase& c = GetParam();
    sf::CircleShape shape(c.radius, c.points);
    shape.setOutlineThickness(c.thickness);
    const FlockRenderer::LocalGeometry geometry = FlockRenderer::geometryOf(shape);
    // The outline is the shape's own strip: two vertices per point, and the first two again.
    ASSERT_EQ(geometry.outline.size(), 2 * c.points + 2);
    const sf::FloatRect expected = shape.getLocalBounds();
    const sf::FloatRect actual = boundsOf(geometry.outline);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    // The fill lies inside the outline's inner edge: its bounds are the points' bounds.
    const sf::FloatRect fill = boundsOf(geometry.fill);
    EXPECT_GE(fill.left, expected.left);
    EXPECT_LE(fill.left + fill.width, expected.left + expected.width);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Geometry,
                         testing::Values(ShapeCase{5, 3, 1}, ShapeCase{10, 3, 1},
                                         ShapeCase{0.5f, 3, 1}, ShapeCase{12.5f, 3, 2},
                                         ShapeCase{5, 30, 1}, ShapeCase{7, 4, -1}));

// The boids' own triangle, as the look builds it at a few scales.
ShapeCase boidAt(double scale)
{
    return {static_cast<float>(scale * look::radiusPerScale), look::pointCount,
            look::outlineThickness};
}

INSTANTIATE_TEST_SUITE_P(Look, Geometry, testing::Values(boidAt(1), boidAt(0.3), boidAt(2.5)));

TEST(Geometry, NoOutlineWithoutThickness)
{
    sf::CircleShape shape(5, 3);
    const FlockRenderer::LocalGeometry geometry = FlockRenderer::geometryOf(shape);
    EXPECT_EQ(geometry.fill.size(), 5u);
    EXPECT_TRUE(geometry.outline.empty());
}

} // namespace
