#pragma once

// The steering rules' constants and the speed rule's, in one place. Velocities are in pixels
// per second and every rule adds to the velocity once per update, so a term's strength is in
// pixels per second. The radii, the speed limit, the acceleration and every term's strength
// are multiplied by the boid's scale. Boid takes its defaults from here; the separation
// strength's near and base pushes are fixed numbers of the rule, not fields of the boid.

namespace rules
{
/// Seconds: the neighbour's distance (px) divided by this is the part of the separation
/// strength that grows with the distance.
constexpr double separationDivisor = 5;
/// Pixels squared per second: divided by the distance, the part of the separation strength
/// that grows as a neighbour comes close.
constexpr double separationNearPush = 10;
/// Pixels per second: the part of the separation strength every neighbour gives alike.
constexpr double separationBasePush = 5;
/// Seconds: the length of the offset to the neighbours' centre (px) is divided by this.
constexpr double cohesionDivisor = 15;
/// Pixels per second per degree: the alignment strength per degree of mean heading
/// difference.
constexpr double alignmentGain = 0.01;
/// Pixels per second gained per update by a boid at or under the speed limit.
constexpr double acceleration = 1;
/// Pixels: the neighbour radius of separation.
constexpr double separationRadius = 30;
/// Pixels: the neighbour radius of alignment.
constexpr double alignmentRadius = 150;
/// Pixels: the neighbour radius of cohesion.
constexpr double cohesionRadius = 200;
/// Pixels per second: the speed limit.
constexpr double maxSpeed = 300;
} // namespace rules
