#include "sim/model/steering.hpp"

#include "sim/model/rules.hpp"

#include <cmath>

void SeparationSum::addNeighbour(double divisor, double scale, double dx, double dy,
                                 double distance)
{
    Components push;
    if (pushOf(divisor, scale, dx, dy, distance, push))
        addPush(push);
}

bool SeparationSum::pushOf(double divisor, double scale, double dx, double dy, double distance,
                           Components& push)
{
    // At distance 0 the strength would be infinite and the sum NaN for good.
    if (distance == 0)
        return false;
    // The order is part of the rule: the reciprocal before the product, the scale after the
    // sum. Another order of the same operations rounds differently.
    const double strength = (distance / divisor + (1 / distance) * rules::separationNearPush +
                             rules::separationBasePush) *
                            scale;
    push = PolarVector::componentsOf(directionDegrees(dx, dy), strength);
    return true;
}

PolarVector AlignmentSum::term(double heading, double gain, double scale) const
{
    const double average = count > 0 ? sum / static_cast<double>(count) : 0;
    if (average == 0 || std::isnan(average))
        return PolarVector{};
    return PolarVector{}.add(heading + 90, gain * average * scale);
}

PolarVector CohesionSum::term(double divisor, double scale) const
{
    double offsetX = sumX;
    double offsetY = sumY;
    if (count > 0)
    {
        offsetX = offsetX / static_cast<double>(count);
        offsetY = offsetY / static_cast<double>(count);
    }
    const double length = std::sqrt(offsetX * offsetX + offsetY * offsetY);
    return PolarVector{}.add(directionDegrees(offsetX, offsetY), length / divisor * scale);
}
