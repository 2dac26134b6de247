#include "app/flock_renderer.hpp"

#include <SFML/Graphics/Transform.hpp>
#include <SFML/Graphics/VertexArray.hpp>

#include <cmath>

namespace
{

// The unit normal of the segment p1 -> p2, as sf::Shape computes it.
sf::Vector2f normalOf(sf::Vector2f p1, sf::Vector2f p2)
{
    sf::Vector2f normal(p1.y - p2.y, p2.x - p1.x);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
    if (length != 0.f)
        normal /= length;
    return normal;
}

float dot(sf::Vector2f a, sf::Vector2f b)
{
    return a.x * b.x + a.y * b.y;
}

// Appends a strip to a strip through two repeated vertices: the triangles that join them
// have no area, so they cover no pixel.
void joinStrip(std::vector<sf::Vector2f>& strip, const std::vector<sf::Vector2f>& piece)
{
    if (piece.empty())
        return;
    if (!strip.empty())
    {
        strip.push_back(strip.back());
        strip.push_back(piece.front());
    }
    strip.insert(strip.end(), piece.begin(), piece.end());
}

// The middle of the points' bounding box, the centre of sf::Shape's fan.
sf::Vector2f centreOf(const std::vector<sf::Vector2f>& points)
{
    sf::VertexArray corners(sf::Points, points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        corners[i].position = points[i];
    const sf::FloatRect bounds = corners.getBounds();
    return {bounds.left + bounds.width / 2, bounds.top + bounds.height / 2};
}

// The outline's strip runs inner point, outer point, around the shape and back to the
// start; each outer point is pushed out along the mean of its two edge normals.
std::vector<sf::Vector2f> outlineStrip(const std::vector<sf::Vector2f>& points, sf::Vector2f centre,
                                       float thickness)
{
    const std::size_t count = points.size();
    std::vector<sf::Vector2f> strip;
    for (std::size_t i = 0; i < count; ++i)
    {
        const sf::Vector2f p0 = points[(i + count - 1) % count];
        const sf::Vector2f p1 = points[i];
        const sf::Vector2f p2 = points[(i + 1) % count];
        sf::Vector2f n1 = normalOf(p0, p1);
        sf::Vector2f n2 = normalOf(p1, p2);
        if (dot(n1, centre - p1) > 0)
            n1 = -n1;
        if (dot(n2, centre - p1) > 0)
            n2 = -n2;
        const float factor = 1.f + (n1.x * n2.x + n1.y * n2.y);
        const sf::Vector2f normal = (n1 + n2) / factor;
        strip.push_back(p1);
        strip.push_back(p1 + normal * thickness);
    }
    strip.push_back(strip[0]);
    strip.push_back(strip[1]);
    return strip;
}

} // namespace

FlockRenderer::LocalGeometry FlockRenderer::geometryOf(const sf::CircleShape& shape)
{
    LocalGeometry geometry;
    geometry.radius = shape.getRadius();
    geometry.pointCount = shape.getPointCount();
    geometry.outlineThickness = shape.getOutlineThickness();
    const std::size_t count = geometry.pointCount;
    if (count < 3)
        return geometry;

    std::vector<sf::Vector2f> points(count);
    for (std::size_t i = 0; i < count; ++i)
        points[i] = shape.getPoint(i);
    const sf::Vector2f centre = centreOf(points);
    if (count == 3)
    {
        // As a strip, these make exactly the fan's three triangles, each once.
        geometry.fill = {points[0], points[1], centre, points[2], points[0]};
    }
    else
    {
        for (std::size_t i = 0; i < count; ++i)
            joinStrip(geometry.fill, {centre, points[i], points[(i + 1) % count]});
    }
    if (geometry.outlineThickness != 0.f)
        geometry.outline = outlineStrip(points, centre, geometry.outlineThickness);
    return geometry;
}

const FlockRenderer::LocalGeometry& FlockRenderer::geometryFor(const sf::CircleShape& shape)
{
    for (const LocalGeometry& geometry : geometries)
    {
        if (geometry.radius == shape.getRadius() && geometry.pointCount == shape.getPointCount() &&
            geometry.outlineThickness == shape.getOutlineThickness())
            return geometry;
    }
    geometries.push_back(geometryOf(shape));
    return geometries.back();
}

void FlockRenderer::clear()
{
    vertices.clear();
}

void FlockRenderer::add(const sf::CircleShape& shape)
{
    const LocalGeometry& geometry = geometryFor(shape);
    const float* matrix = shape.getTransform().getMatrix();
    append(geometry.fill, matrix, sf::Vertex(sf::Vector2f(), shape.getFillColor()));
    append(geometry.outline, matrix, sf::Vertex(sf::Vector2f(), shape.getOutlineColor()));
}

void FlockRenderer::append(const std::vector<sf::Vector2f>& strip, const float* matrix,
                           sf::Vertex vertex)
{
    for (std::size_t i = 0; i < strip.size(); ++i)
    {
        // sf::Transform::transformPoint, term for term, without a library call per point.
        const sf::Vector2f& point = strip[i];
        vertex.position.x = matrix[0] * point.x + matrix[4] * point.y + matrix[12];
        vertex.position.y = matrix[1] * point.x + matrix[5] * point.y + matrix[13];
        // The join of joinStrip. Where the strip starts on the point the batch ends on (a
        // shape's outline starts where its fill ends), the triangles across are already
        // degenerate and no join is needed.
        if (i == 0 && !vertices.empty() && vertices.back().position != vertex.position)
        {
            vertices.push_back(vertices.back());
            vertices.push_back(vertex);
        }
        vertices.push_back(vertex);
    }
}

void FlockRenderer::draw(sf::RenderTarget& target) const
{
    if (!vertices.empty())
        target.draw(vertices.data(), vertices.size(), sf::TriangleStrip);
}

void FlockRenderer::drawBoids(sf::RenderTarget& target, const std::vector<Boid>& boids)
{
    clear();
    for (const Boid& boid : boids)
        add(boid.shape);
    draw(target);
}
