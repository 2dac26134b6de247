#pragma once

// The order of the steps of a pass, for any candidate source (candidate_source.hpp), on
// one thread or several.
//
// Guarantee: the boids from `from` to `end` take their steps as Boid::update takes them in
// index order, to the bit, on any number of workers and at any machine load, while the
// source keeps its contract. On one worker the boids step in turn, each reading every
// candidate as it stands, and a boid that does not keep is repaired at once. On several
// (ThreadedSchedule) each boid waits only for its earlier candidates that its allowance
// lets come near, and reads its later ones as they were when the round began; a boid that
// does not keep ends the round after it, the boids after it that stepped are put back, the
// source repairs itself, and the next round goes on after it. A source that cannot repair
// ends the sweep: the boids after the last one kept are as they were.
//
// Its templates are in sweep_templates.hpp, for the file that sweeps with the sources.

#include "sim/model/boid.hpp"
#include "sim/pass/boid_step.hpp"
#include "sim/pass/candidate_source.hpp"
#include "sim/pass/fresh_on_copy.hpp"
#include "sim/threads/threaded_schedule.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Sweep
{
public:
    /// A new pass begins: its pairs are counted from 0.
    void startPass();

    /// Steps the boids from `from` up to `end` with the source's candidates, on
    /// pass.workers workers (pass.pool's threads and the calling thread): how many boids
    /// from the first have stepped, `end` unless the source gave up or could not begin.
    template <typename Source>
    std::size_t run(Source& source, std::vector<Boid>& boids, PassBodies& bodies,
                    const PassContext& pass, std::size_t from, std::size_t end);

    /// Repairs the source made in the latest run.
    unsigned repairs() const { return repairCount; }

    /// Pairs (boid, other boid within its largest radius) of the steps kept in this pass.
    std::uint64_t pairs() const;

private:
    /// What one worker keeps for the boids it steps.
    struct Worker
    {
        StepScratch scratch;
        // The earlier candidates of a threaded step that it waits for.
        std::vector<std::uint32_t> near;
        std::uint64_t pairs = 0;
    };

    /// A boid's state before a threaded step, to put it back.
    struct Saved
    {
        double x;
        double y;
        PolarVector velocity;
        std::uint64_t pairs;
    };

    /// What the workers of one run share.
    struct Round
    {
        Boid* boids;
        PassBodies* bodies;
        const PassContext* pass;
        std::size_t next;
        std::size_t end;
        // The squared reach the checks search, where they are on.
        double checkLimit;
    };

    /// One worker steps every boid of the round in turn, and repairs the source as it goes.
    template <typename Source> void workAlone(Source& source, Round& round);
    /// One of several workers takes boids from the schedule until the round ends.
    template <typename Source> void workAmongThreads(Source& source, unsigned worker, Round& round);
    /// Boid i's step among threads: false where the round ends before it, and it does not
    /// step.
    template <typename Source>
    bool threadedStep(Source& source, Worker& own, Boid& boid, std::size_t i,
                      const Candidates& candidates, Round& round, double& moved);
    template <typename Source>
    void checkRound(Source& source, const Round& round, std::size_t from, std::size_t kept);
    /// Puts back the boids after the last one kept: how many from the first are kept.
    std::size_t keepSteps(Round& round, std::size_t from);

    std::vector<Worker> workers = std::vector<Worker>(1);
    // The bodies as they were when the round began, and each boid's state before its
    // threaded step.
    std::vector<Body> snapshot;
    std::vector<Saved> saved;
    // Each boid's candidates in a round, where the checks are on.
    std::vector<std::vector<std::uint32_t>> taken;
    FreshOnCopy<ThreadedSchedule> schedule;
    unsigned repairCount = 0;
};
