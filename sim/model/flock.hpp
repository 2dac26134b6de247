#pragma once

#include "sim/model/boid.hpp"
#include "sim/pass/update_pass.hpp"

#include <SFML/System/Clock.hpp>
#include <SFML/System/Time.hpp>

#include <cstdint>
#include <vector>

/// Every boid of the simulation, the starting grid and the per-frame update pass.
class Flock
{
public:
    /// Measures the time since the last update pass.
    sf::Clock clock;
    /// The time measured at the start of the latest update pass.
    sf::Time frameTime;
    /// The whole flock in creation order; it only grows, so indices are stable.
    std::vector<Boid> boids;
    /// Columns of the starting grid, along x.
    std::int32_t columns = 10;
    /// Rows of the starting grid, along y.
    std::int32_t rows = 10;
    /// The user's scale, given to every boid the flock creates.
    double scale;

    /// A flock of columns * rows boids on a 15-pixel grid from (100, 100), whatever
    /// the scale; consecutive indices run down one column.
    explicit Flock(double scale);

    /// One update pass timed by the clock: the frame time is the time since the last pass.
    void update();

    /// One update pass with a frame time of dt seconds: every boid's motion step, in
    /// index order and in place, so that each boid sees the new state of those before it.
    void update(double dt);

    /// Appends a new boid at the point (x, y).
    void addBoidAt(double x, double y);

    /// Brings every boid that has left the width x height area back in at the opposite
    /// edge (wrapPosition), as the frame loop does before drawing; the update pass then
    /// knows where wrapped boids land.
    void wrap(double width, double height);

    /// Threads for the update pass: 1 runs it on the calling thread only, 0 (the default)
    /// chooses automatically; the results are the same bits for every count.
    void setThreads(unsigned count) { pass.setThreads(count); }

    /// The update pass, for its counters, and for tests to force its path.
    const UpdatePass& updatePass() const { return pass; }
    UpdatePass& updatePass() { return pass; }

private:
    UpdatePass pass;
};

/// The reference update pass: Boid::update for every boid in index order. The flock's own
/// pass gives the same result to the bit, faster.
void referenceUpdate(std::vector<Boid>& boids, double dt);
