#include "sim/model/polar_vector.hpp"

#include <cmath>

namespace
{
// Spelled out rather than taken from a library constant so that the conversions
// stay identical on every platform.
constexpr double pi = 3.141592653589793;
} // namespace

double toRadians(double degrees)
{
    return (degrees * pi) / 180;
}

double toDegrees(double radians)
{
    return (radians * 180) / pi;
}

double directionDegrees(double x, double y)
{
    // The order of the tests matters: the axis cases come first so that the
    // arctangent never sees a zero denominator.
    if (y == 0 && x > 0)
        return 0;
    if (y > 0 && x == 0)
        return 90;
    if (y == 0 && x < 0)
        return 180;
    if (y < 0 && x == 0)
        return 270;
    if (y > 0 && x > 0)
        return toDegrees(std::atan(y / x));
    if (y > 0 && x < 0)
        return toDegrees(std::atan(y / x)) + 180;
    if (y < 0 && x < 0)
        return 270 - toDegrees(std::atan(x / y));
    if (y < 0 && x > 0)
        return toDegrees(std::atan(y / x)) + 360;
    return 0;
}

PolarVector PolarVector::add(double angleDegrees, double otherMagnitude) const
{
    return add(componentsOf(angleDegrees, otherMagnitude));
}

Components PolarVector::componentsOf(double angleDegrees, double magnitude)
{
    const double a = toRadians(angleDegrees);
    return {std::cos(a) * magnitude, std::sin(a) * magnitude};
}

PolarVector PolarVector::add(const Components& other) const
{
    const double b = toRadians(angle);
    const double x = other.x + std::cos(b) * magnitude;
    const double y = other.y + std::sin(b) * magnitude;
    return PolarVector{directionDegrees(x, y), std::sqrt(y * y + x * x)};
}
