#pragma once

// The flocks the update pass's tests fly, and how they fly them beside the reference pass
// (Boid::update on each boid in turn): the two must agree to the bit on every field of
// every boid.

#include "sim/model/boid.hpp"
#include "sim/model/flock.hpp"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

/// Builds random flocks that reach the corners of the rules: clusters denser than the
/// separation radius, boids far outside the window, boids sharing a point, boids exactly
/// a radius apart, mixed speeds and headings.
class FlockMaker
{
public:
    explicit FlockMaker(std::uint64_t seed) : random(seed) {}

    /// Any number in [low, high).
    double uniform(double low, double high);

    /// A whole number in [0, n).
    std::size_t below(std::size_t n);

    /// A scale: a quarter of the time a round one up to 10, otherwise any in [0.1, 5).
    double scale();

    /// A frame time, as a float widened: a third of the time the window's frames, a frame
    /// as slow as a large flock makes it, none or a second; otherwise any below 0.1 s.
    double frameTime();

    /// A point somewhere a user or a wandering boid could put one.
    void place(Boid& boid, const std::vector<Boid>& earlier);

    /// A quarter of the time the boid keeps a new boid's velocity; otherwise any heading
    /// (now and then exactly 360) and speed, now and then far over the limit.
    void steer(Boid& boid);

    /// A flock of `size` boids at a random scale: the starting grid cut to `size`, about
    /// half of its boids placed and steered anew, and more placed and steered up to `size`.
    Flock flock(std::size_t size);

private:
    std::mt19937_64 random;
    double centreX = 425;
    double centreY = 425;
};

/// The first field in which two flocks differ, or an empty string.
std::string firstDifference(const std::vector<Boid>& fast, const std::vector<Boid>& reference);

/// Flies `passes` passes of the flock's fast pass and of the reference on its copy, side by
/// side at frame time dt: the first difference, with the pass of this flight it came in, or
/// an empty string. `capped` counts the boids whose speed the reference capped.
std::string flyBoth(Flock& flock, Flock& reference, double dt, int passes = 1,
                    std::uint64_t* capped = nullptr);

/// One pass of the flock and of its reference copy at frame time dt, both then wrapped in
/// the window as the program wraps them: the first difference after the pass, if any.
std::string flyBothAndWrap(Flock& flock, Flock& reference, double dt);

/// Runs a flock through both passes side by side and reports the first difference, with
/// clicks and the window's wrap between passes as the program does them.
std::string compare(FlockMaker& maker, Flock& flock, int passes, bool wrap,
                    std::uint64_t* capped = nullptr);

/// The starting grid and `clicks` boids at random points of the window, every boid at
/// `speed` in a random direction, at `scale`.
Flock scatteredFlock(int clicks, std::uint64_t seed, double speed, double scale = 1);
