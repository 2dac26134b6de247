#pragma once

#include "sim/model/polar_vector.hpp"
#include "sim/model/rules.hpp"

#include <SFML/Graphics/CircleShape.hpp>

#include <vector>

/// One simulated agent: its triangle, position, velocity and steering constants.
/// A plain value, copied member by member.
struct Boid
{
    /// The drawn triangle; only the motion step moves or turns it.
    sf::CircleShape shape;
    /// Position in pixels from the left edge of the window.
    double x = 300;
    /// Position in pixels from the top edge of the window (y grows downwards).
    double y = 300;
    /// Heading in degrees and speed in pixels per second.
    PolarVector velocity{0, 10};
    /// The user's scale: multiplies sizes, ranges and term strengths.
    double scale;
    /// Divides the distance in the separation strength.
    double separationDivisor = rules::separationDivisor;
    /// Divides the length of the cohesion offset.
    double cohesionDivisor = rules::cohesionDivisor;
    /// Alignment strength per degree of heading difference.
    double alignmentGain = rules::alignmentGain;
    /// Speed gained per update while at or under the speed limit.
    double acceleration = rules::acceleration;
    /// Neighbour radius of separation, before scaling.
    double separationRadius = rules::separationRadius;
    /// Neighbour radius of cohesion, before scaling.
    double cohesionRadius = rules::cohesionRadius;
    /// Neighbour radius of alignment, before scaling.
    double alignmentRadius = rules::alignmentRadius;
    /// Speed limit in pixels per second, before scaling.
    double maxSpeed = rules::maxSpeed;

    /// A boid at the placeholder point (300, 300), heading right at 10 pixels per second,
    /// drawn as the look's triangle (sim/model/look.hpp) at this scale.
    explicit Boid(double scale);

    /// The motion step: steers by the flock, applies the speed rule, moves by
    /// velocity * dt and places the shape. `boids` is the whole flock, this boid included;
    /// only this boid changes.
    void update(double dt, std::vector<Boid>& boids);

    /// The push away from neighbours within separationRadius * scale.
    PolarVector separation(const std::vector<Boid>& boids) const;

    /// The turn from the heading differences of neighbours within alignmentRadius * scale.
    PolarVector alignment(const std::vector<Boid>& boids) const;

    /// The pull towards the centre of neighbours within cohesionRadius * scale.
    PolarVector cohesion(const std::vector<Boid>& boids) const;

    /// The stages after steering: the speed rule, the move and placing the shape.
    /// Any update pass ends each boid's step with this.
    void advance(double dt);
};
