#pragma once

// Checks of the pass's own invariants, made where the build sets BOIDS_VALIDATE (the test
// builds do; a release does not): every source's candidates against a brute-force search,
// and a threaded step's reads against the state of the boids it reads. A failed check
// stops the program with the pass, the boid and what failed.

#include "sim/pass/boid_step.hpp"
#include "sim/pass/candidate_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ThreadedSchedule;

#ifndef BOIDS_VALIDATE
#define BOIDS_VALIDATE 0
#endif

namespace checks
{

/// Whether this build checks.
constexpr bool on = BOIDS_VALIDATE != 0;

/// Stops the program: writes the pass, the boid and what failed to standard error.
[[noreturn]] void fail(std::uint64_t pass, std::size_t boid, const std::string& what);

/// What is wrong with boid i's candidates, if anything: not split at i, out of order, or
/// missing a boid j whose squared distance from (x, y) is at most `limit`, read from
/// `earlier` for j < i and from `later` for j > i, of `count` boids. Empty where nothing.
std::string candidatesFault(std::uint32_t i, const Candidates& candidates, double x, double y,
                            const Body* earlier, const Body* later, std::size_t count,
                            double limit);

/// Stops the program where candidatesFault finds something wrong.
void checkCandidates(std::uint64_t pass, std::uint32_t i, const Candidates& candidates, double x,
                     double y, const Body* earlier, const Body* later, std::size_t count,
                     double limit);

/// Stops the program where a threaded step of boid i is about to read one of its earlier
/// neighbours `near` that has not stepped.
void checkWaitedFor(std::uint64_t pass, std::size_t i, const std::vector<std::uint32_t>& near,
                    const ThreadedSchedule& order);

/// Stops the program where earlier candidate j of boid i, which stood at (x, y), was left out
/// of i's waits (farther than `nearSquared` from `before`, where j stood when the round
/// began) and yet came within `limit` of it (to `after`).
void checkLeftOut(std::uint64_t pass, std::size_t i, std::uint32_t j, double x, double y,
                  const Body& before, const Body& after, double nearSquared, double limit);

} // namespace checks
