/*
 * Turns neighbour offsets and headings into polar steering terms. Separation adds one push per
 * neighbour, while alignment and cohesion average their finished sums in term.
 */
#include "sim/steering.hpp"

#include "sim/boid.hpp"

#include <cmath>

void SeparationSum::addNeighbour(const Boid& self, double dx, double dy, double distance)
{
    Components push;
    if (pushOf(self, dx, dy, distance, push))
        addPush(push);
}

bool SeparationSum::pushOf(const Boid& self, double dx, double dy, double distance,
                           Components& push)
{
    // At distance 0 the strength would be infinite and the sum NaN for good.
    if (distance == 0)
        return false;
    // The 1 / distance part dominates close up: at distance 2, divisor 4 and scale 1 the strength
    // is 0.5 + 5 + 5 = 10.5.
    const double strength =
        (distance / self.separationDivisor + (1 / distance) * 10 + 5) * self.scale;
    push = PolarVector::componentsOf(directionDegrees(dx, dy), strength);
    return true;
}

PolarVector AlignmentSum::term(const Boid& self) const
{
    const double average = count > 0 ? sum / count : 0;
    // No neighbours, or differences that cancel out, give the zero vector, as does a NaN sum.
    if (average == 0 || std::isnan(average))
        return PolarVector{};
    return PolarVector{}.add(self.velocity.angle + 90, self.alignmentGain * average * self.scale);
}

PolarVector CohesionSum::term(const Boid& self) const
{
    double offsetX = sumX;
    double offsetY = sumY;
    // Without neighbours the offsets stay 0 rather than becoming 0 / 0, which is NaN.
    if (count > 0)
    {
        offsetX = offsetX / count;
        offsetY = offsetY / count;
    }
    // Sums (6, 8) over two neighbours give (3, 4), so length 5.
    const double length = std::sqrt(offsetX * offsetX + offsetY * offsetY);
    return PolarVector{}.add(directionDegrees(offsetX, offsetY),
                             length / self.cohesionDivisor * self.scale);
}
