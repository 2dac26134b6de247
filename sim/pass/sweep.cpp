#include "sim/pass/sweep.hpp"

#include "sim/pass/sweep_checks.hpp"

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

ThreadedSchedule::Wait Sweep::threadedStep(Worker& own, Boid& boid, std::size_t i,
                                           const Prepared& prepared, Round& round, int spins,
                                           double& moved)
{
    ThreadedSchedule& order = *schedule.held();
    const Body* const now = round.bodies->bodies.data();
    const Candidates& candidates = prepared.candidates;
    BoidStep step(boid, own.scratch);
    // The earlier candidates before `ready` have stepped: their scan, and the separation sum
    // over them, the costliest part of a step, stay out of the chain of waits.
    step.scan(candidates.first, prepared.ready, now);
    step.addPushes();
    // So do the later candidates, read as they were when the round began: what they add
    // waits, kept apart, until the earlier ones are in.
    step.scanApart(candidates.later, candidates.end, snapshot.data());
    const std::vector<std::uint32_t>& near = own.near;
    const ThreadedSchedule::Wait waited =
        order.waitForEarlier(i, near.data(), near.data() + near.size(), spins, own.awaited);
    if (waited == ThreadedSchedule::Wait::over)
        order.markSkipped(i);
    // A wait given up leaves the boid as it was, and the step is taken again later.
    if (waited != ThreadedSchedule::Wait::done)
        return waited;
    if (checks::on)
        checks::checkWaitedFor(round.pass->number, i, near, order);
    step.scan(near.data(), near.data() + near.size(), now);
    step.joinApart();
    saved[i] = {boid.x, boid.y, boid.velocity, 0};
    moved = step.finish(round.pass->dt);
    saved[i].pairs = step.pairs();
    return ThreadedSchedule::Wait::done;
}
