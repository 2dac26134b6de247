#pragma once

#include "sim/model/boid.hpp"

/// Brings a boid that has left the width x height area back in at the opposite edge.
/// The bounds are strict: a boid exactly on an edge stays. Only the position moves;
/// the shape keeps the place the motion step gave it.
void wrapPosition(Boid& boid, double width, double height);
