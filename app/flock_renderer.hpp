#pragma once

#include "sim/model/boid.hpp"

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <vector>

/// Draws many shapes in one draw call: each shape's fill and outline triangles, as the
/// shape itself would draw them, placed by its own transform and stacked in the order
/// they were added, all in one triangle strip. Untextured shapes only, which is what
/// boids are.
class FlockRenderer
{
public:
    /// Starts a new frame's batch.
    void clear();

    /// Appends one shape's fill, then its outline.
    void add(const sf::CircleShape& shape);

    /// Draws everything added since clear() with one call.
    void draw(sf::RenderTarget& target) const;

    /// A new batch of every boid's shape, in the flock's order, drawn with one call: the
    /// same picture as drawing each shape in turn.
    void drawBoids(sf::RenderTarget& target, const std::vector<Boid>& boids);

    /// A shape's own geometry in its local frame, as triangle strips: the fill, whose
    /// triangles are the shape's fan around the centre of its bounds (plus triangles of no
    /// area), and the outline, the shape's own strip. Cached per radius, point count and
    /// outline thickness.
    struct LocalGeometry
    {
        float radius = -1;
        std::size_t pointCount = 0;
        float outlineThickness = 0;
        std::vector<sf::Vector2f> fill;
        std::vector<sf::Vector2f> outline;
    };

    /// Works out the geometry of `shape` the way sf::Shape does.
    static LocalGeometry geometryOf(const sf::CircleShape& shape);

private:
    const LocalGeometry& geometryFor(const sf::CircleShape& shape);
    void append(const std::vector<sf::Vector2f>& strip, const float* matrix, sf::Vertex vertex);

    std::vector<LocalGeometry> geometries;
    // One triangle strip for the whole batch.
    std::vector<sf::Vertex> vertices;
};
