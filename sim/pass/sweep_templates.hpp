#pragma once

// The sweep's templates, for the one file that sweeps with the sources (update_pass.cpp):
// they are instantiated there for every row of the source table, so that the sweep names no
// source of its own.

#include "sim/pass/sweep.hpp"
#include "sim/pass/sweep_checks.hpp"
#include "sim/threads/worker_pool.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <typename Source>
std::size_t Sweep::run(Source& source, std::vector<Boid>& boids, PassBodies& bodies,
                       const PassContext& pass, std::size_t from, std::size_t end)
{
    // Every source the sweep is instantiated for is checked here, before its members are used.
    static_assert(sourceContract<Source>());
    repairCount = 0;
    if (from >= end || !source.begin(bodies, pass, from))
        return from;
    const std::size_t count = boids.size();
    if (workers.size() < pass.workers)
        workers.resize(pass.workers);
    // Every buffer a worker fills is sized here, on the calling thread: a helper thread
    // that ran out of memory could not say so.
    for (Worker& own : workers)
    {
        own.scratch.reserve(count);
        own.near.reserve(count);
    }
    Round round{boids.data(), &bodies, &pass,
                from,         end,     checks::on ? squaredThreshold(bodies.reach) : 0};
    if (pass.workers <= 1 || pass.pool == nullptr)
    {
        // One worker steps every boid in turn, and repairs the source as it goes.
        workAlone(source, round);
        return std::min(round.next, end);
    }
    // Boids from `from` on are as they were when the pass began.
    snapshot = bodies.bodies;
    saved.resize(count);
    if (checks::on)
        taken.resize(count);
    std::unique_ptr<ThreadedSchedule>& held = schedule.held();
    if (!held)
        held = std::make_unique<ThreadedSchedule>();
    // The job is one pointer, which std::function holds without asking for memory.
    const auto job = [this, &source, &round](unsigned worker)
    { workAmongThreads(source, worker, round); };
    for (;;)
    {
        held->begin(end, from, pass.workers);
        pass.pool->run([&job](unsigned worker) { job(worker); }, pass.workers);
        const std::size_t kept = keepSteps(round, from);
        if (checks::on)
            checkRound(source, round, from, kept);
        // The next round starts where this one left everyone.
        std::copy(bodies.bodies.begin() + static_cast<std::ptrdiff_t>(from),
                  bodies.bodies.begin() + static_cast<std::ptrdiff_t>(kept),
                  snapshot.begin() + static_cast<std::ptrdiff_t>(from));
        from = kept;
        if (from >= end)
            return end;
        const auto last = static_cast<std::uint32_t>(from - 1);
        ++repairCount;
        if (!source.repair(last, bodies.xs[last], bodies.ys[last]))
            return from;
    }
}

template <typename Source> void Sweep::workAlone(Source& source, Round& round)
{
    Worker& own = workers[0];
    PassBodies& bodies = *round.bodies;
    for (; round.next < round.end; ++round.next)
    {
        const std::size_t i = round.next;
        const auto index = static_cast<std::uint32_t>(i);
        Boid& boid = round.boids[i];
        // Every boid before this one has stepped and every one after it has not: the
        // bodies as they stand are what the pass in index order reads.
        const Body* const now = bodies.bodies.data();
        const Candidates candidates = source.candidatesOf(index, 0, now);
        if (checks::on)
            checks::checkCandidates(round.pass->number, index, candidates, boid.x, boid.y, now, now,
                                    bodies.size(), round.checkLimit);
        const double step =
            stepInOrder(boid, candidates, round.pass->dt, own.scratch, now, now, own.pairs);
        bodies.stepped(index, boid, step);
        if (stepKept(source, index, boid.x, boid.y, step, false))
            continue;
        ++repairCount;
        if (!source.repair(index, boid.x, boid.y))
        {
            round.next = i + 1;
            return;
        }
    }
}

template <typename Source>
void Sweep::workAmongThreads(Source& source, unsigned worker, Round& round)
{
    Worker& own = workers[worker];
    ThreadedSchedule& order = *schedule.held();
    for (;;)
    {
        const std::size_t i = order.take();
        if (i >= round.end)
            return;
        const auto index = static_cast<std::uint32_t>(i);
        Boid& boid = round.boids[i];
        const Candidates candidates = source.candidatesOf(index, worker, snapshot.data());
        if (checks::on)
            taken[i].assign(candidates.first, candidates.end);
        double step = 0;
        if (!threadedStep(source, own, boid, i, candidates, round, step))
            return; // the round ends before this boid: it does not step
        round.bodies->stepped(index, boid, step);
        if (!stepKept(source, index, boid.x, boid.y, step, true))
            order.breakAfter(i);
        order.markDone(i);
    }
}

template <typename Source>
bool Sweep::threadedStep(Source& source, Worker& own, Boid& boid, std::size_t i,
                         const Candidates& candidates, Round& round, double& moved)
{
    ThreadedSchedule& order = *schedule.held();
    const Body* const now = round.bodies->bodies.data();
    const double reach = round.bodies->reach;
    // The earlier candidates that have taken their step are scanned while the latest ones
    // may still be on their way, which keeps that scan out of the chain of waits.
    const std::uint32_t* ready = candidates.mine;
    const std::size_t below = order.doneBelow();
    while (ready != candidates.first && *(ready - 1) >= below)
        --ready;
    BoidStep step(boid, own.scratch);
    step.scan(candidates.first, ready, now);
    // So is the separation sum over them, the costliest part of a step.
    step.addPushes();
    // Of the others, only those that may be neighbours once they have stepped are waited
    // for: the rest are nobody's neighbour before or after, add nothing, and are left out.
    std::vector<std::uint32_t>& near = own.near;
    near.clear();
    for (const std::uint32_t* hit = ready; hit != candidates.mine; ++hit)
    {
        const double dx = boid.x - snapshot[*hit].x;
        const double dy = boid.y - snapshot[*hit].y;
        if (!(dx * dx + dy * dy > nearSquared(reach, source.allowanceOf(*hit))))
            near.push_back(*hit);
    }
    // So are the later candidates, read as they were when the round began: what they add
    // waits, kept apart, until the earlier ones are in.
    step.scanApart(candidates.later, candidates.end, snapshot.data());
    if (!order.waitForEarlier(i, near.data(), near.data() + near.size()))
    {
        order.markSkipped(i);
        return false;
    }
    if (checks::on)
        checks::checkWaitedFor(round.pass->number, i, near, order);
    step.scan(near.data(), near.data() + near.size(), now);
    step.joinApart();
    saved[i] = {boid.x, boid.y, boid.velocity, 0};
    moved = step.finish(round.pass->dt);
    saved[i].pairs = step.pairs();
    return true;
}

template <typename Source>
void Sweep::checkRound(Source& source, const Round& round, std::size_t from, std::size_t kept)
{
    // Each kept boid, where it stood before its step, against everyone as the pass in index
    // order read them: the boids before it after their steps, those after it before.
    const PassBodies& bodies = *round.bodies;
    const double limit = round.checkLimit;
    for (std::size_t i = from; i < kept; ++i)
    {
        const auto index = static_cast<std::uint32_t>(i);
        const std::vector<std::uint32_t>& mine = taken[i];
        const Candidates candidates =
            Candidates::around(mine.data(), mine.data() + mine.size(), index);
        const double x = saved[i].x;
        const double y = saved[i].y;
        checks::checkCandidates(round.pass->number, index, candidates, x, y, bodies.bodies.data(),
                                snapshot.data(), bodies.size(), limit);
        // An earlier candidate left out of the waits must not have come near.
        for (const std::uint32_t* hit = candidates.first; hit != candidates.mine; ++hit)
        {
            if (*hit >= from)
                checks::checkLeftOut(round.pass->number, i, *hit, x, y, snapshot[*hit],
                                     bodies.bodies[*hit],
                                     nearSquared(bodies.reach, source.allowanceOf(*hit)), limit);
        }
    }
}
