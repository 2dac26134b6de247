#pragma once

#include <SFML/Graphics/Color.hpp>

#include <cstddef>

// How a boid and the window behind it look: the boid's constructor builds its triangle from
// these, the program clears the window with the background, and the window tests look for
// these colours in screenshots. The packaged icon (packaging/) is a picture drawn in the same
// colours; it is not made from these and is redrawn by hand when they change, which a test
// of the look asks for by failing until it is.

namespace look
{
/// The window behind the flock.
inline const sf::Color background(0, 0, 0, 255);
/// The inside of a boid's triangle.
inline const sf::Color fill(0, 0, 0, 255);
/// The edge of a boid's triangle.
inline const sf::Color outline(0, 255, 65, 255);
/// Pixels: the width of the outline, drawn outside the triangle, at every scale.
constexpr float outlineThickness = 1;
/// Pixels per unit of scale: the radius of the circle the triangle's corners lie on.
constexpr double radiusPerScale = 5;
/// Corners of a boid's shape: a triangle.
constexpr std::size_t pointCount = 3;
/// How far the triangle is stretched along its tip, the boid's heading, against its width.
constexpr float stretch = 1.25f;
} // namespace look
