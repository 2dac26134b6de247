#include "sim/model/boid.hpp"

#include "sim/model/look.hpp"
#include "sim/model/steering.hpp"

#include <cmath>

Boid::Boid(double scaleFactor) : scale(scaleFactor)
{
    shape.setPointCount(look::pointCount);
    shape.setRadius(static_cast<float>(scale * look::radiusPerScale));
    shape.setFillColor(look::fill);
    const float radius = shape.getRadius();
    shape.setOrigin(radius, radius);
    shape.setOutlineColor(look::outline);
    shape.setOutlineThickness(look::outlineThickness);
    shape.scale(1, look::stretch);
}

// The three scans below are the plain definition of the rules: every other boid is
// visited in index order. The flock's fast pass must reproduce them to the bit.

PolarVector Boid::separation(const std::vector<Boid>& boids) const
{
    SeparationSum sum;
    for (const Boid& other : boids)
    {
        if (&other == this)
            continue;
        const double dx = x - other.x;
        const double dy = y - other.y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (withinRadius(distance, separationRadius, scale))
            sum.addNeighbour(separationDivisor, scale, dx, dy, distance);
    }
    return sum.result;
}

PolarVector Boid::alignment(const std::vector<Boid>& boids) const
{
    AlignmentSum sum;
    for (const Boid& other : boids)
    {
        if (&other == this)
            continue;
        const double dx = x - other.x;
        const double dy = y - other.y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (withinRadius(distance, alignmentRadius, scale))
            sum.addNeighbour(velocity.angle, other.velocity.angle);
    }
    return sum.term(velocity.angle, alignmentGain, scale);
}

PolarVector Boid::cohesion(const std::vector<Boid>& boids) const
{
    CohesionSum sum;
    for (const Boid& other : boids)
    {
        if (&other == this)
            continue;
        const double dx = other.x - x;
        const double dy = other.y - y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (withinRadius(distance, cohesionRadius, scale))
            sum.addNeighbour(dx, dy);
    }
    return sum.term(cohesionDivisor, scale);
}

void Boid::update(double dt, std::vector<Boid>& boids)
{
    // Alignment is computed only after separation has turned the boid, since it
    // reads the current heading.
    velocity = velocity.add(separation(boids));
    velocity = velocity.add(alignment(boids));
    velocity = velocity.add(cohesion(boids));
    advance(dt);
}

void Boid::advance(double dt)
{
    // The gain is per update, not per second; above the limit the change is negative
    // and, for scales over 1, overshoots. Above scale 2 the overshoot can reverse a fast
    // boid into a faster one, whose speed would then grow until it overflowed; such a boid
    // gets the unscaled correction, which brings it exactly back to the limit.
    const double limit = maxSpeed * scale;
    const bool tooFast = velocity.magnitude > limit;
    const double change = tooFast ? limit - velocity.magnitude : acceleration;
    const PolarVector scaled = velocity.add(velocity.angle, change * scale);
    if (tooFast && scaled.magnitude > velocity.magnitude)
        velocity = velocity.add(velocity.angle, limit - velocity.magnitude);
    else
        velocity = scaled;

    const double heading = toRadians(velocity.angle);
    x = std::cos(heading) * velocity.magnitude * dt + x;
    y = std::sin(heading) * velocity.magnitude * dt + y;

    shape.setPosition(static_cast<float>(x), static_cast<float>(y));
    // The triangle's tip points up in its own frame; +90 turns it onto the heading.
    shape.setRotation(static_cast<float>(velocity.angle) + 90.f);
}
