/*
 * Tests what a sweep reads and aborts the program at the first violation. candidatesFault only
 * describes a fault as text, which checkCandidates passes to fail; the checks of a threaded step's
 * waits call fail themselves. Nothing here keeps state or changes a boid.
 */
#include "sim/pass/sweep_checks.hpp"

#include "sim/threads/threaded_schedule.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace checks
{

void fail(std::uint64_t pass, std::size_t boid, const std::string& what)
{
    std::fprintf(stderr, "boids: check failed in pass %llu at boid %zu: %s\n",
                 static_cast<unsigned long long>(pass), boid, what.c_str());
    std::abort();
}

std::string candidatesFault(std::uint32_t i, const Candidates& candidates, double x, double y,
                            const Body* earlier, const Body* later, std::size_t count, double limit)
{
    const Candidates& c = candidates;
    // The gap between mine and later is empty or holds i alone: for boid 5 with candidates 2, 5,
    // 9, mine points at 5 and later at 9.
    const bool split = c.first <= c.mine && c.mine <= c.later && c.later <= c.end &&
                       (c.later == c.mine || (c.later == c.mine + 1 && *c.mine == i));
    if (!split)
        return "candidates not split at the boid";
    // is_sorted lets equal neighbours pass, so adjacent_find catches duplicates. The binary
    // searches below rely on this order.
    if (!std::is_sorted(c.first, c.end) || std::adjacent_find(c.first, c.end) != c.end)
        return "candidates not in strictly ascending order";
    // In ascending order, the two entries beside the split speak for the rest.
    if ((c.mine != c.first && *(c.mine - 1) >= i) || (c.later != c.end && *c.later <= i))
        return "candidates on the wrong side of the boid";
    for (std::size_t j = 0; j < count; ++j)
    {
        if (j == i)
            continue;
        const Body& other = j < i ? earlier[j] : later[j];
        const double dx = x - other.x;
        const double dy = y - other.y;
        // Negated so that a NaN distance counts as no neighbour.
        if (!(dx * dx + dy * dy <= limit))
            continue;
        const auto index = static_cast<std::uint32_t>(j);
        const bool found = j < i ? std::binary_search(c.first, c.mine, index)
                                 : std::binary_search(c.later, c.end, index);
        if (found)
            continue;
        std::ostringstream what;
        what.precision(17);
        what << "neighbour " << j << " at (" << other.x << ", " << other.y
             << ") is not a candidate of the boid at (" << x << ", " << y << ")";
        return what.str();
    }
    return {};
}

void checkCandidates(std::uint64_t pass, std::uint32_t i, const Candidates& candidates, double x,
                     double y, const Body* earlier, const Body* later, std::size_t count,
                     double limit)
{
    const std::string fault = candidatesFault(i, candidates, x, y, earlier, later, count, limit);
    if (!fault.empty())
        fail(pass, i, fault);
}

void checkWaitedFor(std::uint64_t pass, std::size_t i, const std::vector<std::uint32_t>& near,
                    const ThreadedSchedule& order)
{
    for (const std::uint32_t other : near)
    {
        // Boids under doneBelow have all finished, so only the others are looked up singly.
        if (other >= order.doneBelow() && !order.stepped(other))
            fail(pass, i, "read boid " + std::to_string(other) + " before its step");
    }
}

void checkLeftOut(std::uint64_t pass, std::size_t i, std::uint32_t j, double x, double y,
                  const Body& before, const Body& after, double nearSquared, double limit)
{
    const double bx = x - before.x;
    const double by = y - before.y;
    const double ax = x - after.x;
    const double ay = y - after.y;
    // The first half picks out the boids not waited for: with nearSquared 25 and limit 9, squared
    // distances of 36 before and 9 after fail, while 25 before passes.
    if (bx * bx + by * by > nearSquared && ax * ax + ay * ay <= limit)
        fail(pass, i,
             "boid " + std::to_string(j) + " came near past its allowance and was not waited for");
}

} // namespace checks
