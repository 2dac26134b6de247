#pragma once

#include "sim/model/flock.hpp"

#include <cstddef>

/// The window's size at start, in which the benchmarks' flocks live and wrap.
constexpr double windowSize = 850;

/// The frame time the program sees at its 200 frames per second, as the clock gives it.
inline const double frameTime = static_cast<double>(0.005f);

/// Brings every boid back into the window, as the frame loop does after each pass.
void wrapAll(Flock& flock);

/// A flock as a user makes it: the starting grid at `scale`, with clicks at random points
/// of the window spread over `passes` frames until it has `size` boids, each frame wrapped
/// as the program does.
Flock formedFlock(std::size_t size, int passes, double scale = 1);
