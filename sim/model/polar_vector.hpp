#pragma once

/// Direction of the Cartesian pair (x, y) in degrees, measured from +x towards +y.
/// The result lies in [0, 360] for finite input; a zero or NaN pair gives 0.
double directionDegrees(double x, double y);

/// Converts degrees to radians as (degrees * pi) / 180, in that order.
double toRadians(double degrees);

/// Converts radians to degrees as (radians * 180) / pi, in that order.
double toDegrees(double radians);

/// A vector's Cartesian components, as PolarVector::add computes them.
struct Components
{
    double x = 0;
    double y = 0;
};

/// A 2-D vector held as a direction in degrees and a length.
struct PolarVector
{
    /// Direction in degrees: 0 along +x, 90 along +y (down the screen).
    double angle = 0;
    /// Length; may be negative in a vector built directly.
    double magnitude = 0;

    /// The sum of this vector and (angleDegrees, magnitude), computed through Cartesian
    /// components. A negative magnitude contributes a vector pointing the opposite way.
    PolarVector add(double angleDegrees, double magnitude) const;

    /// The first half of add: (angleDegrees, magnitude) as components, which do not depend
    /// on the vector they are added to.
    static Components componentsOf(double angleDegrees, double magnitude);

    /// The second half of add: the sum of this vector and a vector given by componentsOf.
    PolarVector add(const Components& other) const;

    /// The sum of this vector and other.
    PolarVector add(const PolarVector& other) const { return add(other.angle, other.magnitude); }
};
