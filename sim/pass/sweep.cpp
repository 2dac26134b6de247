#include "sim/pass/sweep.hpp"

void Sweep::startPass()
{
    for (Worker& own : workers)
        own.pairs = 0;
}

std::uint64_t Sweep::pairs() const
{
    std::uint64_t sum = 0;
    for (const Worker& own : workers)
        sum += own.pairs;
    return sum;
}

std::size_t Sweep::keepSteps(Round& round, std::size_t from)
{
    // Every boid up to the first that did not keep has taken its step; those after it may
    // have missed a neighbour, and the ones that stepped are put back as they were.
    const ThreadedSchedule& order = *schedule.held();
    const std::size_t kept = order.keptBelow();
    for (std::size_t i = from; i < kept; ++i)
        workers[0].pairs += saved[i].pairs;
    const std::size_t handedOut = order.handedOut();
    for (std::size_t i = kept; i < handedOut; ++i)
    {
        if (!order.stepped(i))
            continue;
        // The shape needs no undoing: the step it takes again sets it afresh.
        Boid& boid = round.boids[i];
        boid.x = saved[i].x;
        boid.y = saved[i].y;
        boid.velocity = saved[i].velocity;
        round.bodies->store(static_cast<std::uint32_t>(i), boid);
    }
    return kept;
}
