#pragma once

// The sweep's templates, for the one file that sweeps with the sources (update_pass.cpp):
// they are instantiated there for every row of the source table, so that the sweep names no
// source of its own.

#include "sim/pass/sweep.hpp"
#include "sim/pass/sweep_checks.hpp"
#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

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
        own.aside.reserve(tuning::sweep::boidsSetAside);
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
        held->begin(end, from);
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
    std::vector<Aside>& aside = own.aside;
    aside.clear();
    for (;;)
    {
        // The earliest boid set aside goes first, once the candidate its wait gave up on
        // has stepped.
        if (!aside.empty() && order.turnEnded(aside.front().awaited))
        {
            if (takeTurn(source, worker, aside.front().boid, round,
                         tuning::sweep::spinsBeforeSettingAside))
                aside.erase(aside.begin());
            else
                aside.front().awaited = own.awaited;
            continue;
        }
        const std::size_t i = order.take();
        if (i >= round.end)
            break;
        const auto index = static_cast<std::uint32_t>(i);
        if (takeTurn(source, worker, index, round, tuning::sweep::spinsBeforeSettingAside))
            continue;
        if (aside.size() < tuning::sweep::boidsSetAside)
        {
            aside.push_back({index, own.awaited});
            continue;
        }
        // With no room left, it waits as long as it takes: the boids set aside, all
        // earlier, take their turns first, so that no thread waits for a boid that its own
        // wait holds back.
        takeTurnsAside(source, worker, round);
        takeTurn(source, worker, index, round, ThreadedSchedule::patient);
    }
    // Whatever the round's end, every boid handed out takes its turn: below the end it steps.
    takeTurnsAside(source, worker, round);
}

template <typename Source> void Sweep::takeTurnsAside(Source& source, unsigned worker, Round& round)
{
    std::vector<Aside>& aside = workers[worker].aside;
    for (const Aside& set : aside)
        takeTurn(source, worker, set.boid, round, ThreadedSchedule::patient);
    aside.clear();
}

template <typename Source>
Sweep::Prepared Sweep::prepare(Source& source, unsigned worker, std::uint32_t i, const Round& round)
{
    Worker& own = workers[worker];
    const ThreadedSchedule& order = *schedule.held();
    const Candidates candidates = source.candidatesOf(i, worker, snapshot.data());
    // The earlier candidates that have taken their step are scanned while the latest ones
    // may still be on their way, which keeps that scan out of the chain of waits.
    const std::uint32_t* ready = candidates.mine;
    const std::size_t below = order.doneBelow();
    while (ready != candidates.first && *(ready - 1) >= below)
        --ready;
    // Of the others, only those that may be neighbours once they have stepped are waited
    // for: the rest are nobody's neighbour before or after, add nothing, and are left out.
    const Boid& boid = round.boids[i];
    const double reach = round.bodies->reach;
    std::vector<std::uint32_t>& near = own.near;
    near.clear();
    for (const std::uint32_t* hit = ready; hit != candidates.mine; ++hit)
    {
        const double dx = boid.x - snapshot[*hit].x;
        const double dy = boid.y - snapshot[*hit].y;
        if (!(dx * dx + dy * dy > nearSquared(reach, source.allowanceOf(*hit))))
            near.push_back(*hit);
    }
    return {candidates, ready};
}

template <typename Source>
bool Sweep::takeTurn(Source& source, unsigned worker, std::uint32_t i, Round& round, int spins)
{
    ThreadedSchedule& order = *schedule.held();
    Boid& boid = round.boids[i];
    const Prepared prepared = prepare(source, worker, i, round);
    if (checks::on)
        taken[i].assign(prepared.candidates.first, prepared.candidates.end);
    double step = 0;
    switch (threadedStep(workers[worker], boid, i, prepared, round, spins, step))
    {
    case ThreadedSchedule::Wait::givenUp:
        return false;
    case ThreadedSchedule::Wait::over:
        return true; // the round ends before this boid: it does not step
    case ThreadedSchedule::Wait::done:
        break;
    }
    round.bodies->stepped(i, boid, step);
    if (!stepKept(source, i, boid.x, boid.y, step, true))
        order.breakAfter(i);
    order.markDone(i);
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
