// The flock's fast pass against the reference pass (Boid::update on each boid in turn), on
// random flocks, odd ones, every forced path, radius boundaries, long frames and boids
// that jump far in one pass: the two must agree to the bit on every field of every boid.

#include "tests/flock_maker.hpp"

#include "sim/model/flock.hpp"
#include "sim/model/wrap.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/pass/update_pass.hpp"
#include "sim/sources/list_policy.hpp"
#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// squaredThreshold ------------------------------------------------------------------------

class Threshold : public testing::TestWithParam<double>
{
};

TEST_P(Threshold, IsTheLargestSquareWithinTheRadius)
{
    const double radius = GetParam();
    const double t = squaredThreshold(radius);
    EXPECT_LE(std::sqrt(t), radius) << "T = " << t;
    if (t < DBL_MAX)
    {
        EXPECT_GT(std::sqrt(std::nextafter(t, inf)), radius) << "T = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, Threshold,
                         testing::Values(0.0, 30.0, 150.0, 200.0, 30 * 0.1, 200 * 4.9, 150 * 0.7,
                                         30 * 3.3, 1e-300, 5e-324, 1e-160, 1e150, 1e200, DBL_MAX,
                                         0.30000000000000004));

TEST(Threshold, NothingQualifiesForANaNOrNegativeRadius)
{
    EXPECT_EQ(squaredThreshold(nan), -inf);
    EXPECT_EQ(squaredThreshold(-1), -inf);
    EXPECT_EQ(squaredThreshold(inf), inf);
    // sqrt(-0) is -0, which is within a radius of -0.
    EXPECT_EQ(squaredThreshold(-0.0), 0);
}

// The fast pass against the reference --------------------------------------------------

struct RandomCase
{
    const char* name;
    std::uint64_t seeds;
    std::size_t minSize;
    std::size_t maxSize;
    int passes;
};

std::ostream& operator<<(std::ostream& os, const RandomCase& c)
{
    return os << c.name;
}

class SameAsReference : public testing::TestWithParam<RandomCase>
{
};

TEST_P(SameAsReference, OnRandomFlocks)
{
    const RandomCase& c = GetParam();
    std::uint64_t capped = 0;
    for (std::uint64_t seed = 0; seed < c.seeds; ++seed)
    {
        FlockMaker maker(seed * 7919 + c.minSize);
        const std::size_t size = c.minSize + maker.below(c.maxSize - c.minSize + 1);
        Flock flock = maker.flock(size);
        const bool wrap = maker.below(2) == 0;
        // Every thread count from 1 to 4, small flocks too, where the automatic choice
        // would take none.
        const auto threads = static_cast<unsigned>(1 + seed % 4);
        flock.setThreads(threads);
        const std::string difference = compare(maker, flock, c.passes, wrap, &capped);
        ASSERT_EQ(difference, "") << "seed " << seed << ", " << size << " boids at scale "
                                  << flock.scale << (wrap ? ", wrapped" : ", unwrapped") << ", "
                                  << threads << " threads";
    }
    // The speed rule's cap must have been met, or these flocks do not test it.
    EXPECT_GT(capped, 0u);
    RecordProperty("capped", std::to_string(capped));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SameAsReference,
    testing::Values(RandomCase{"Tiny", 1500, 1, 12, 6}, RandomCase{"Small", 800, 13, 150, 8},
                    RandomCase{"Medium", 60, 150, 800, 5}, RandomCase{"Large", 6, 1500, 3000, 3}),
    [](const testing::TestParamInfo<RandomCase>& test) { return std::string(test.param.name); });

// Flocks no user reaches by clicking, which the grid must still handle exactly.
struct OddCase
{
    const char* name;
    void (*spoil)(std::vector<Boid>& boids);
};

std::ostream& operator<<(std::ostream& os, const OddCase& c)
{
    return os << c.name;
}

class OddFlock : public testing::TestWithParam<OddCase>
{
};

TEST_P(OddFlock, SameAsReference)
{
    FlockMaker maker(42);
    for (int round = 0; round < 20; ++round)
    {
        Flock flock = maker.flock(40 + maker.below(300));
        GetParam().spoil(flock.boids);
        const std::string difference = compare(maker, flock, 4, false);
        ASSERT_EQ(difference, "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFlock,
    testing::Values(OddCase{"NaNPosition", [](std::vector<Boid>& b) { b[b.size() / 2].x = nan; }},
                    OddCase{"InfinitePositions",
                            [](std::vector<Boid>& b)
                            {
                                b[1].y = inf;
                                b[2].x = -inf;
                                b[3].x = inf;
                                b[3].y = inf;
                            }},
                    OddCase{"HugeCoordinates",
                            [](std::vector<Boid>& b)
                            {
                                b[0].x = 1e300;
                                b[1].x = -1e300;
                                b[2].y = DBL_MAX;
                            }},
                    OddCase{"NaNVelocity", [](std::vector<Boid>& b) { b[3].velocity.angle = nan; }},
                    OddCase{"InfiniteRadius",
                            [](std::vector<Boid>& b)
                            {
                                b[5].cohesionRadius = inf;
                                b[6].x = inf;
                            }},
                    OddCase{"NaNRadius", [](std::vector<Boid>& b) { b[0].separationRadius = nan; }},
                    OddCase{"MixedScales",
                            [](std::vector<Boid>& b)
                            {
                                for (std::size_t i = 0; i < b.size(); i += 3)
                                    b[i].scale = 0.25 + static_cast<double>(i % 7);
                            }},
                    OddCase{"AllOnOnePoint",
                            [](std::vector<Boid>& b)
                            {
                                for (Boid& boid : b)
                                {
                                    boid.x = 400;
                                    boid.y = 400;
                                }
                            }}),
    [](const testing::TestParamInfo<OddCase>& test) { return std::string(test.param.name); });

// Every source and every hand-over from one to the next, taken on purpose.
struct PathCase
{
    const char* name;
    SourceKind first;
    unsigned threads;
    std::size_t handOverAt;
    SourceKind takesOver;
};

std::ostream& operator<<(std::ostream& os, const PathCase& c)
{
    return os << c.name;
}

class ForcedPath : public testing::TestWithParam<PathCase>
{
};

TEST_P(ForcedPath, SameAsReference)
{
    const PathCase& path = GetParam();
    for (std::uint64_t seed = 0; seed < 12; ++seed)
    {
        FlockMaker maker(seed + 101);
        Flock flock = maker.flock(120 + maker.below(300));
        flock.setThreads(path.threads);
        UpdatePass& pass = flock.updatePass();
        pass.forcePath(path.first, path.handOverAt);
        const std::string difference = compare(maker, flock, 5, seed % 2 == 0);
        ASSERT_EQ(difference, "") << "seed " << seed;
        // The bounded grid needs a pass of steps to bound the next: it may leave the first
        // to the grid kept current.
        EXPECT_GT(pass.boidsOn(path.first), 0u) << "seed " << seed;
        if (path.handOverAt != UpdatePass::noHandOver)
        {
            EXPECT_GT(pass.boidsOn(path.takesOver), 0u) << "seed " << seed;
        }
    }
}

constexpr std::size_t none = UpdatePass::noHandOver;

INSTANTIATE_TEST_SUITE_P(
    Paths, ForcedPath,
    testing::Values(
        PathCase{"Lists", SourceKind::lists, 1, none, SourceKind::lists},
        PathCase{"ListsOnThreads", SourceKind::lists, 3, none, SourceKind::lists},
        PathCase{"BoundGrid", SourceKind::boundGrid, 3, none, SourceKind::boundGrid},
        PathCase{"BoundGridOnOneThread", SourceKind::boundGrid, 1, none, SourceKind::boundGrid},
        PathCase{"CurrentGrid", SourceKind::currentGrid, 1, none, SourceKind::currentGrid},
        PathCase{"ListsToCurrentGrid", SourceKind::lists, 1, 40, SourceKind::currentGrid},
        PathCase{"ListsToBoundGrid", SourceKind::lists, 3, 40, SourceKind::boundGrid},
        PathCase{"BoundGridToLandingGrid", SourceKind::boundGrid, 3, 40, SourceKind::landingGrid},
        PathCase{"LandingGrid", SourceKind::landingGrid, 3, none, SourceKind::landingGrid},
        PathCase{"LandingGridOnOneThread", SourceKind::landingGrid, 1, none,
                 SourceKind::landingGrid},
        PathCase{"LandingGridToCurrentGrid", SourceKind::landingGrid, 3, 40,
                 SourceKind::currentGrid}),
    [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

// An offset (dx, dy) whose squared length dx * dx + dy * dy is exactly `target`, or
// nothing if the search finds none.
std::optional<std::pair<double, double>> offsetWithSquare(double target)
{
    double dx = std::sqrt(target);
    for (int step = 0; step < 8; ++step, dx = std::nextafter(dx, 0.0))
    {
        const double rest = target - dx * dx;
        if (rest < 0)
            continue;
        double dy = std::sqrt(rest);
        for (int k = 0; k < 40; ++k)
            dy = std::nextafter(dy, 0.0);
        for (int k = 0; k < 80; ++k, dy = std::nextafter(dy, inf))
        {
            if (dx * dx + dy * dy == target)
                return std::make_pair(dx, dy);
        }
    }
    return std::nullopt;
}

TEST(UpdatePass, DecidesRadiusBoundariesLikeTheSquareRoot)
{
    // Radii whose square rounds away from the exact threshold, with a neighbour placed
    // on either side of it: a pass comparing against radius * radius gets one of them wrong.
    int boundaries = 0;
    for (int k = 0; k < 400 && boundaries < 12; ++k)
    {
        const double scale = 0.1 + 0.0123 * k;
        const double radius = 30 * scale;
        const double threshold = squaredThreshold(radius);
        if (radius * radius == threshold)
            continue;
        for (const double target : {threshold, std::nextafter(threshold, inf)})
        {
            const auto offset = offsetWithSquare(target);
            if (!offset)
                continue;
            ++boundaries;
            std::vector<Boid> fast(2, Boid(scale));
            fast[0].x = 0;
            fast[0].y = 0;
            fast[1].x = -offset->first;
            fast[1].y = -offset->second;
            std::vector<Boid> reference = fast;
            UpdatePass pass;
            pass.run(fast, 0);
            referenceUpdate(reference, 0);
            EXPECT_EQ(firstDifference(fast, reference), "")
                << "scale " << scale << ", squared distance " << target << ", threshold "
                << threshold;
        }
    }
    EXPECT_GE(boundaries, 12);
}

class SubnormalScale : public testing::TestWithParam<unsigned>
{
};

TEST_P(SubnormalScale, FindsPairsWhoseSquaresUnderflow)
{
    // At scale 1.2e-296 the radii's squares and a squared distance of 2.7e-254 both round
    // to 0, so the rules count a boid that far away; a search reaching only the radius
    // would miss it. Its heading of 1e300 makes the alignment term of the crowd on the
    // origin large enough to show whether they counted it.
    Flock flock(1.2e-296);
    flock.setThreads(GetParam());
    for (Boid& boid : flock.boids)
        boid.x = boid.y = 0;
    flock.addBoidAt(2.7e-254, 0);
    flock.boids.back().velocity = {1e300, 0};
    flock.addBoidAt(0, -3e-260);
    Flock reference = flock;
    for (const double dt : {1e-300, 1e-300, 0.005, 1e-300})
    {
        ASSERT_EQ(flyBoth(flock, reference, dt), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, SubnormalScale, testing::Values(1u, 3u));

TEST(UpdatePass, CountsNeighbourPairsWithinTheLargestRadius)
{
    // Three boids on a line at scale 1: 0-1 are 100 apart, 1-2 are 150, 0-2 are 250.
    std::vector<Boid> boids(3, Boid(1));
    boids[0].x = 0;
    boids[1].x = 100;
    boids[2].x = 250;
    UpdatePass pass;
    pass.run(boids, 0);
    EXPECT_EQ(pass.neighbourPairs(), 4u);
}

class LongFrame : public testing::TestWithParam<unsigned>
{
};

TEST_P(LongFrame, RunsTheGridOnThreads)
{
    // Half-second frames at scale 0.5: a boid near the speed limit crosses most of the
    // radius in a pass, so no lists can last one. The pass must still run on the threads,
    // each boid's candidates found around where it was with how far the others may move:
    // that search covers a few times the grid kept current's cells, which enough threads
    // make up for.
    // Now and then a few boids are sped up from outside, far past their last steps, across
    // the flock: they must be met where they land. The first pass, with no motion seen yet
    // to size a skin by, tries lists, and every boid breaks them: it must give them up
    // after a few builds, not build them again for each boid.
    Flock flock(0.5);
    flock.setThreads(GetParam());
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> point(0, 850);
    std::uniform_real_distribution<double> heading(0, 360);
    for (int i = 0; i < 1500; ++i)
    {
        const double x = point(random);
        flock.addBoidAt(x, point(random));
    }
    for (Boid& boid : flock.boids)
        boid.velocity = {heading(random), 140};
    Flock reference = flock;
    const double dt = 0.5;
    const int passes = 6;
    for (int pass = 0; pass < passes; ++pass)
    {
        if (pass % 2 == 1)
        {
            // From the middle, about 300 px in one pass: into the flock, not out of the window.
            for (const std::size_t thrown : {30u, 700u, 1400u})
            {
                const PolarVector fast{heading(random), 1050};
                for (Flock* both : {&flock, &reference})
                {
                    Boid& boid = both->boids[thrown];
                    boid.x = 425;
                    boid.y = 425;
                    boid.velocity = fast;
                }
            }
        }
        ASSERT_EQ(flyBothAndWrap(flock, reference, dt), "") << "pass " << pass;
    }
    // Every pass but perhaps the first ends on the grid: the strays and builds within a
    // pass may carry the first through where the tuning allows many.
    const UpdatePass& pass = flock.updatePass();
    EXPECT_GE(pass.gridPasses(), static_cast<std::uint64_t>(passes - 1));
    EXPECT_LE(pass.listBuilds(), 16u);
    EXPECT_EQ(pass.threadsUsed(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Threads, LongFrame, testing::Values(8u, 16u));

class Stall : public testing::TestWithParam<unsigned>
{
};

TEST_P(Stall, FliesTheLongFrameAndTheBoidsItThrows)
{
    // A flock meets one 3 s frame, as when the program was stopped, then frames that
    // shorten again as they do when each is fed the last. A long frame's wrap stacks the
    // boids that crossed the window on its edges, and separation throws the stacked ones
    // far out of it: the pass must meet them all where they land, on any count of threads.
    Flock flock = scatteredFlock(1200, 23, 75, 0.25);
    flock.setThreads(GetParam());
    Flock reference = flock;
    std::size_t thrown = 0;
    unsigned longFrameThreads = 0;
    int pass = 0;
    for (const double dt : {0.005, 0.005, 0.005, 3.0, 2.5, 1.0, 0.3, 0.1, 0.03, 0.005})
    {
        if (pass == 3)
        {
            // What a long frame's wrap leaves: a crowd of boids on the left edge, a few
            // hundredths of a pixel apart.
            for (Flock* both : {&flock, &reference})
            {
                for (std::size_t i = 0; i < 400; ++i)
                {
                    both->boids[i * 3].x = 0;
                    both->boids[i * 3].y = 400 + 0.025 * static_cast<double>(i);
                }
            }
        }
        ASSERT_EQ(flyBoth(flock, reference, dt), "") << "pass " << pass << " at " << dt << " s";
        if (dt == 3.0)
            longFrameThreads = flock.updatePass().threadsUsed();
        for (const Boid& boid : flock.boids)
            thrown += std::fabs(boid.x - 425) > 2000 || std::fabs(boid.y - 425) > 2000 ? 1 : 0;
        flock.wrap(850, 850);
        for (Boid& boid : reference.boids)
            wrapPosition(boid, 850, 850);
        ++pass;
    }
    EXPECT_GT(thrown, 0u) << "no boid was thrown far: the flight tests nothing of it";
    // Its steps reach across the window, but the pass still runs on the threads it has.
    EXPECT_EQ(longFrameThreads, GetParam()) << "threads of the 3 s frame's pass";
}

INSTANTIATE_TEST_SUITE_P(Threads, Stall, testing::Values(1u, 3u));

// Boids that move far in one pass, into boids whose candidates were found before they
// moved: each case arranges a flock at its scale, which flies `passes` passes at frame time
// dt on each thread count and must give the reference's bits; `check`, if any, then says
// what else the pass must have done, after pass `checkedAfter`.
struct JumpCase
{
    const char* name;
    double scale;
    double dt;
    int passes;
    // Lays out the flock, whose speeds may depend on the frame time.
    void (*arrange)(Flock& flock, double dt);
    int checkedAfter;
    // An empty string when met, or what went wrong.
    std::string (*check)(const JumpCase& c, const Flock& flown, const Flock& reference,
                         unsigned threads);
};

std::ostream& operator<<(std::ostream& os, const JumpCase& c)
{
    return os << c.name;
}

class JumpingBoid : public testing::TestWithParam<std::tuple<JumpCase, unsigned>>
{
};

TEST_P(JumpingBoid, IsMetWhereItLands)
{
    const JumpCase& c = std::get<0>(GetParam());
    const unsigned threads = std::get<1>(GetParam());
    Flock flock(c.scale);
    flock.setThreads(threads);
    c.arrange(flock, c.dt);
    Flock reference = flock;
    const int checked = c.check != nullptr ? c.checkedAfter + 1 : c.passes;
    ASSERT_EQ(flyBoth(flock, reference, c.dt, checked), "");
    if (c.check != nullptr)
    {
        EXPECT_EQ(c.check(c, flock, reference, threads), "");
    }
    ASSERT_EQ(flyBoth(flock, reference, c.dt, c.passes - checked), "")
        << "after the first " << checked << " passes";
}

// The pass's counts, where a check finds them other than it wants.
std::string counts(const Flock& flown)
{
    return "list builds " + std::to_string(flown.updatePass().listBuilds()) + ", grid passes " +
           std::to_string(flown.updatePass().gridPasses());
}

// Boid 0 crosses 1,000 pixels in one pass into a cluster of later boids, whose lists, built
// before it moved, do not name it: they must still see it where it lands.
void crossesTheWindow(Flock& flock, double)
{
    flock.boids.resize(1, flock.boids.front());
    flock.boids[0].x = 100;
    flock.boids[0].y = 100;
    flock.boids[0].velocity = {0, 1000};
    for (int k = 0; k < 40; ++k)
        flock.addBoidAt(1080 + 7 * (k % 8), 80 + 9 * (k / 8));
}

// At scale 0.5 the speed rule takes only half of a boid's excess speed: boid 0, at `speed`,
// crosses about 250 px in one 5 ms pass into a cluster of slow later boids, and goes on
// fast.
void intoACluster(Flock& flock, double speed)
{
    flock.boids.resize(1, flock.boids.front());
    flock.boids[0].x = 100;
    flock.boids[0].y = 100;
    flock.boids[0].velocity = {0, speed};
    for (int k = 0; k < 600; ++k)
        flock.addBoidAt(300 + 4 * (k % 30), 60 + 4 * (k / 30));
}

void jumpsIntoACluster(Flock& flock, double)
{
    intoACluster(flock, 1e5);
}

// It strays from the lists: the boids after it meet it where it is, and nobody builds the
// lists again for it. The cluster's own pushes may break lists built with a narrow skin, as
// they do without the jump.
std::string straysFromTheLists(const JumpCase& c, const Flock& flown, const Flock&,
                               unsigned threads)
{
    Flock still(flown.scale);
    still.setThreads(threads);
    intoACluster(still, 10);
    for (int pass = 0; pass < c.passes; ++pass)
        still.update(c.dt);
    if (!(flown.boids[0].x > 300))
        return "the jumper did not jump: x " + std::to_string(flown.boids[0].x);
    if (flown.updatePass().listBuilds() != still.updatePass().listBuilds() ||
        flown.updatePass().gridPasses() != 0)
        return counts(flown) + ", without the jump " + counts(still);
    return {};
}

// More boids jump into the cluster in one pass than strays are worth their scans of the
// flock, so the pass builds the lists again where everyone is. They go on crossing the
// radius in every pass, which the grid then does.
void manyJumpIntoACluster(Flock& flock, double)
{
    flock.boids.clear();
    const std::size_t jumpers = tuning::strays::most + 8;
    for (std::size_t k = 0; k < jumpers; ++k)
    {
        flock.addBoidAt(100, 40 + 3 * static_cast<double>(k));
        flock.boids.back().velocity = {0, 1e5};
    }
    for (int k = 0; k < 600; ++k)
        flock.addBoidAt(300 + 4 * (k % 30), 60 + 4 * (k / 30));
}

std::string buildTheListsAgain(const JumpCase&, const Flock& flown, const Flock&, unsigned)
{
    if (flown.updatePass().listBuilds() < 2 || flown.updatePass().gridPasses() != 0)
        return counts(flown);
    return {};
}

// Threaded boids wait only for the earlier candidates that can reach them in the step the
// others are expected to take. Each boid J here is slow until now and then moves in its
// first 20 ms pass 6 px, at the speed limit, or six tenths of the first lists' cover where
// that is less, to within 200 px of the next boid, which was farther: that boid must see it
// where it lands.
double unwaitedJump(double dt)
{
    // A policy that has seen no motion gives the first lists' skin.
    const Boid boid(1);
    const double firstSkin = ListPolicy().skinFor(boid.cohesionRadius, dt);
    return std::min(0.6 * tuning::lists::toleranceShare * firstSkin, boid.maxSpeed * dt);
}

void jumpsPastTheWait(Flock& flock, double dt)
{
    const double jump = unwaitedJump(dt);
    flock.boids.clear();
    for (int pair = 0; pair < 40; ++pair)
    {
        const double y = 300 + 500 * pair;
        flock.addBoidAt(100, y);
        flock.boids.back().velocity = {0, jump / dt};
        flock.addBoidAt(100 + 200 + jump / 2, y);
        flock.boids.back().velocity = {90, 1};
    }
}

std::string seenByTheNextBoid(const JumpCase& c, const Flock& flown, const Flock& reference,
                              unsigned)
{
    if (!(reference.boids[0].x > 100 + unwaitedJump(c.dt) / 2))
        return "the jumper did not jump: x " + std::to_string(reference.boids[0].x);
    if (reference.boids[1].velocity.angle == 90)
        return "the jumper is no neighbour after its step";
    if (flown.updatePass().listBuilds() != 1 || flown.updatePass().gridPasses() != 0)
        return counts(flown);
    return {};
}

// Three boids at the speed limit, ahead of a slow grid in index order, move 60 px a pass at
// 0.2 s, between a quarter and a half of the reach: too few to size the skin by, they stray
// from the lists, and the threaded boids after them must meet them as far as a stray may
// move.
void fewStrayAhead(Flock& flock, double)
{
    flock.boids.clear();
    for (int k = 0; k < 3; ++k)
    {
        flock.addBoidAt(100, 200 + 300 * k);
        flock.boids.back().velocity = {0, 300};
    }
    for (int k = 0; k < 300; ++k)
        flock.addBoidAt(300 + 40 * (k % 10), 40 + 40 * (k / 10));
}

// The reach at scale 1 (the largest radius), and how far a stray may move beyond it in a
// threaded round: its allowance.
double strayReach()
{
    const Boid boid(1);
    return std::max({boid.separationRadius, boid.alignmentRadius, boid.cohesionRadius});
}

double strayAllowance()
{
    return tuning::strays::allowanceShare * strayReach();
}

// Boids 0 to 2 fly alone, straight on, towards a slow boid each, ahead of them in index
// order; enough slow loners, none within the reach of another, leave the three out of the
// skin's sizing. In the first pass the three leave the lists and stray; at the start of
// the second each is further than the reach plus half a stray's allowance from the boid
// ahead, and moves 0.85 of the allowance to well within the reach of it. On threads that
// boid reads where the stray stood when the round began, and must still meet it where it
// lands: the strays that may come near a boid are those within the reach plus all of their
// allowance.
constexpr int straysFromAfar = 3;

void strayFromAfar(Flock& flock, double dt)
{
    const double reach = strayReach();
    const double allowance = strayAllowance();
    // Below the speed limit the speed rule adds 1 px/s a pass: the second step is this long.
    const double speed = 0.85 * allowance / dt - 2;
    flock.boids.clear();
    for (int k = 0; k < straysFromAfar; ++k)
    {
        flock.addBoidAt(100, 300 + 1000 * k);
        flock.boids.back().velocity = {0, speed};
    }
    const double afterFirstStep = 100 + (speed + 1) * dt;
    for (int k = 0; k < straysFromAfar; ++k)
    {
        flock.addBoidAt(afterFirstStep + reach + 0.7 * allowance, 300 + 1000 * k);
        flock.boids.back().velocity = {90, 1};
    }
    const std::size_t loners = straysFromAfar * tuning::steps::boidsPerOutlier;
    for (std::size_t k = 0; k < loners; ++k)
    {
        flock.addBoidAt(2000 + 1.25 * reach * static_cast<double>(k % 20),
                        1.25 * reach * static_cast<double>(k / 20));
        flock.boids.back().velocity = {0, 0};
    }
}

// After the second pass: each stray landed within the reach of the boid ahead, which
// counted it (it turned from its heading of 90 degrees), as a stray of the first lists, and
// no grid stepped anyone.
std::string metAsAStray(const JumpCase&, const Flock& flown, const Flock& reference, unsigned)
{
    for (int k = 0; k < straysFromAfar; ++k)
    {
        const Boid& stray = reference.boids[static_cast<std::size_t>(k)];
        const Boid& ahead = reference.boids[static_cast<std::size_t>(straysFromAfar + k)];
        const double apart = std::hypot(stray.x - ahead.x, stray.y - ahead.y);
        if (!(apart < strayReach()) || ahead.velocity.angle == 90)
            return "stray " + std::to_string(k) + " landed " + std::to_string(apart) +
                   " px from the boid ahead, whose heading is " +
                   std::to_string(ahead.velocity.angle);
    }
    if (flown.updatePass().listBuilds() != 1 || flown.updatePass().gridPasses() != 0)
        return counts(flown);
    return {};
}

const JumpCase jumpCases[] = {
    {"AcrossTheWindow", 1, 1.0, 3, crossesTheWindow, 0, nullptr},
    {"StrayingIntoACluster", 0.5, static_cast<double>(0.005f), 4, jumpsIntoACluster, 3,
     straysFromTheLists},
    {"ManyIntoACluster", 0.5, static_cast<double>(0.005f), 3, manyJumpIntoACluster, 0,
     buildTheListsAgain},
    {"PastTheWait", 1, 0.02, 1, jumpsPastTheWait, 0, seenByTheNextBoid},
    {"StraysAmongThreads", 1, 0.2, 8, fewStrayAhead, 0, nullptr},
    {"StrayFromBeyondHalfItsAllowance", 1, 0.6, 4, strayFromAfar, 1, metAsAStray},
};

INSTANTIATE_TEST_SUITE_P(Cases, JumpingBoid,
                         testing::Combine(testing::ValuesIn(jumpCases),
                                          testing::Values(1u, 2u, 3u, 4u)),
                         [](const testing::TestParamInfo<std::tuple<JumpCase, unsigned>>& test)
                         {
                             return std::string(std::get<0>(test.param).name) + "On" +
                                    std::to_string(std::get<1>(test.param)) + "Threads";
                         });

} // namespace
