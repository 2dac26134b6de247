// Every candidate source held to its contract against a brute-force search: a sweep of fake
// steps (displacements, not the rules) asks each boid's candidates in index order, moves
// the boid, and repairs the source where the step did not keep. Every boid within the reach
// of the asking boid, the earlier ones where they moved to and the later ones where they
// stand, must be among its candidates, in order and split at it. On the "threaded" rounds
// the candidates are asked from where everyone was when the round began, and a step that
// goes past its allowance ends the round, as on the threads.

#include "sim/model/flock.hpp"
#include "sim/model/wrap.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/pass/source_table.hpp"
#include "sim/pass/sweep_checks.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double window = 850;

struct Layout
{
    const char* name;
    std::size_t count;
    double scale;
    // Where the boids start: uniform over a square of this side from this corner.
    double corner;
    double side;
    // The longest ordinary step of a pass, and every `jumpEvery`-th boid's (0: none) jump.
    double step;
    std::size_t jumpEvery;
    double jump;
    // Positions wrapped into the window between passes, and the lists told so.
    bool wrapped;
    // Every `lostEvery`-th boid (0: none) stands on a non-finite point, or moves to one.
    std::size_t lostEvery;
};

const Layout layouts[] = {
    {"Scattered", 400, 1, 0, window, 2, 0, 0, false, 0},
    {"Crowd", 300, 1, 400, 60, 1.5, 0, 0, false, 0},
    {"Wrapped", 300, 1, -20, window + 40, 6, 0, 0, true, 0},
    {"Jumps", 400, 1, 0, window, 2, 37, 300, false, 0},
    {"Pushed", 400, 1, 0, window, 2, 5, 8, false, 0},
    {"ManyJumps", 300, 0.5, 200, 200, 1, 3, 150, true, 0},
    // Thrown far out of the window, as separation throws boids stacked on its edges.
    {"Flung", 400, 0.25, 0, window, 2, 3, 2e6, true, 0},
    // One in ten thrown ten reaches, as after a long frame: the rest still search narrowly.
    {"ThrownTenth", 400, 0.25, 0, window, 2, 10, 500, true, 0},
    // Every boid thrown up to far out of the window in every pass.
    {"AllFlung", 300, 0.25, 0, window, 2e6, 0, 0, true, 0},
    {"LongSteps", 300, 0.5, 0, 400, 60, 0, 0, false, 0},
    {"NonFinite", 300, 1, 0, window, 2, 0, 0, true, 29},
    {"Subnormal", 200, 1.2e-296, 0, 1e-139, 1e-141, 41, 1e-139, false, 0},
};

// The fake sweep of one source over several passes of one layout.
template <typename Source> class Contract
{
public:
    explicit Contract(const Layout& shape) : layout(shape), random(shape.count)
    {
        std::uniform_real_distribution<double> along(layout.corner, layout.corner + layout.side);
        boids.assign(layout.count, Boid(layout.scale));
        for (std::size_t i = 0; i < boids.size(); ++i)
        {
            boids[i].x = along(random);
            boids[i].y = along(random);
            if (layout.lostEvery > 0 && i % layout.lostEvery == 0)
                boids[i].x = i % 2 == 0 ? nan : inf;
        }
        if constexpr (std::is_same_v<Source, ListSource>)
        {
            if (layout.wrapped)
                source.setWrapArea(window, window);
        }
    }

    /// Sweeps every pass: the first fault, or an empty string.
    std::string sweep(int passes)
    {
        for (int pass = 0; pass < passes; ++pass)
        {
            const std::string fault = sweepOnce(pass, pass % 2 == 1);
            if (!fault.empty())
                return "pass " + std::to_string(pass) + ": " + fault;
            if (layout.wrapped)
            {
                for (Boid& boid : boids)
                    wrapPosition(boid, window, window);
            }
        }
        return {};
    }

    std::size_t asked = 0;
    std::size_t repaired = 0;

private:
    std::string sweepOnce(int pass, bool threaded)
    {
        const double dt = 0.005;
        bodies.load(boids);
        PassContext context;
        context.dt = dt;
        // As on the most threads the tuner takes, whose searches the bounded grid weighs
        // against their count.
        context.workers = 8;
        if (!source.begin(bodies, context, 0))
        {
            // Another source would take the pass: the boids move all the same.
            for (std::size_t i = 0; i < boids.size(); ++i)
                move(i, pass);
        }
        else
        {
            std::vector<Body> roundStart = bodies.bodies;
            std::size_t roundFrom = 0;
            for (std::size_t i = 0; i < boids.size(); ++i)
            {
                const auto index = static_cast<std::uint32_t>(i);
                const Candidates candidates = source.candidatesOf(
                    index, 0, threaded ? roundStart.data() : bodies.bodies.data());
                ++asked;
                const std::string fault = checks::candidatesFault(
                    index, candidates, bodies.xs[i], bodies.ys[i], bodies.bodies.data(),
                    bodies.bodies.data(), bodies.size(), squaredThreshold(bodies.reach));
                if (!fault.empty())
                    return "boid " + std::to_string(i) + ": " + fault;
                const double step = move(i, pass);
                if (stepKept(source, index, boids[i].x, boids[i].y, step, threaded))
                    continue;
                ++repaired;
                if (!source.repair(index, boids[i].x, boids[i].y))
                    break;
                // The next round starts where everyone is now.
                std::copy(bodies.bodies.begin() + static_cast<std::ptrdiff_t>(roundFrom),
                          bodies.bodies.begin() + static_cast<std::ptrdiff_t>(i + 1),
                          roundStart.begin() + static_cast<std::ptrdiff_t>(roundFrom));
                roundFrom = i + 1;
            }
        }
        if constexpr (std::is_same_v<Source, ListSource>)
            source.moved(bodies, dt);
        bodies.stepsDt = dt;
        return {};
    }

    // Moves boid i by this pass's displacement: how far.
    double move(std::size_t i, int pass)
    {
        Boid& boid = boids[i];
        // A full turn in radians (M_PI is not standard, and MinGW lacks it).
        std::uniform_real_distribution<double> heading(0, 6.283185307179586);
        std::uniform_real_distribution<double> share(0, 1);
        const bool jumps =
            layout.jumpEvery > 0 && (i + static_cast<std::size_t>(pass)) % layout.jumpEvery == 0;
        const double length = jumps ? layout.jump : layout.step * share(random);
        const double angle = heading(random);
        boid.x = boid.x + length * std::cos(angle);
        boid.y = boid.y + length * std::sin(angle);
        if (layout.lostEvery > 0 &&
            (i + 7 * static_cast<std::size_t>(pass)) % layout.lostEvery == 3)
            boid.y = nan;
        bodies.stepped(static_cast<std::uint32_t>(i), boid, length);
        return length;
    }

    Layout layout;
    std::mt19937_64 random;
    std::vector<Boid> boids;
    PassBodies bodies;
    Source source;
};

// The contract's check tells a source that lacks a member, or has it with another type.
struct LacksRepair
{
    bool begin(const PassBodies&, const PassContext&, std::size_t) { return true; }
    Candidates candidatesOf(std::uint32_t, unsigned, const Body*) { return {}; }
    bool keeps(std::uint32_t, double, double, double) const { return true; }
    double allowanceOf(std::uint32_t) const { return 0; }
    // No repair, and keeps() not const.
};
struct KeepsNotConst : LacksRepair
{
    bool keeps(std::uint32_t, double, double, double) { return true; }
    bool repair(std::uint32_t, double, double) { return true; }
};
static_assert(!contract::Has<contract::RepairOf, LacksRepair, bool>::value);
static_assert(contract::Has<contract::KeepsOf, LacksRepair, bool>::value);
static_assert(!contract::Has<contract::KeepsOf, KeepsNotConst, bool>::value);
static_assert(contract::Has<contract::RepairOf, KeepsNotConst, bool>::value);
static_assert(!contract::Has<contract::AllowanceOf, LacksRepair, float>::value);

template <typename Source> class CandidateSource : public testing::Test
{
};

using Sources = SourceClasses<testing::Types>;

class SourceNames
{
public:
    template <typename T> static std::string GetName(int) { return stageOf<T>().name; }
};

TYPED_TEST_SUITE(CandidateSource, Sources, SourceNames);

TYPED_TEST(CandidateSource, FindsEveryNeighbourThroughTheContract)
{
    for (const Layout& layout : layouts)
    {
        Contract<TypeParam> contract(layout);
        EXPECT_EQ(contract.sweep(6), "") << layout.name;
        // A source may decline a pass, but not every one of a layout it is made for. The
        // lists are made for steps most of which their widest cover holds; the bounded grid
        // for steps, the jumps of more than a few boids included, within the reach, past
        // which the grid kept current searches less.
        const double reach = Boid(layout.scale).cohesionRadius * layout.scale;
        const double widestCover =
            tuning::lists::toleranceShare * tuning::lists::onePassSkin * reach;
        const double commonStep =
            layout.jumpEvery > 0 && layout.jumpEvery < 10 ? layout.jump : layout.step;
        const bool madeFor = std::is_same_v<TypeParam, ListSource>
                                 ? widestCover >= 0.8 * layout.step
                             : std::is_same_v<TypeParam, BoundSource> ? commonStep <= reach
                                                                      : true;
        if (layout.lostEvery == 0 && madeFor)
        {
            EXPECT_GT(contract.asked, layout.count) << layout.name;
        }
        // And where most boids move several reaches, its searches would each cover far
        // more than the grid kept current's cells: it takes no pass.
        if (std::is_same_v<TypeParam, BoundSource> && layout.step > 10 * searchRadius(reach))
        {
            EXPECT_EQ(contract.asked, 0u) << layout.name;
        }
    }
}

// 100 boids on the flock's grid, and 200 crowded around its corner, in every heading.
Flock crowdedFlock(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> along(150, 350);
    std::uniform_real_distribution<double> heading(0, 360);
    std::uniform_real_distribution<double> speed(0, 400);
    Flock flock(1);
    for (int k = 0; k < 200; ++k)
        flock.addBoidAt(along(random), along(random));
    for (Boid& boid : flock.boids)
    {
        boid.velocity.angle = heading(random);
        boid.velocity.magnitude = speed(random);
    }
    return flock;
}

// The first field in which the two differ, or an empty string.
std::string firstDifference(const std::vector<Boid>& fast, const std::vector<Boid>& reference)
{
    for (std::size_t i = 0; i < fast.size(); ++i)
    {
        const double fields[][2] = {{fast[i].x, reference[i].x},
                                    {fast[i].y, reference[i].y},
                                    {fast[i].velocity.angle, reference[i].velocity.angle},
                                    {fast[i].velocity.magnitude, reference[i].velocity.magnitude}};
        for (const auto& field : fields)
        {
            if (std::memcmp(&field[0], &field[1], sizeof(double)) == 0)
                continue;
            std::ostringstream out;
            out.precision(17);
            out << "boid " << i << ": " << field[0] << " against the reference's " << field[1];
            return out.str();
        }
    }
    return {};
}

// Flies `passes` passes of the flock on a forced path and of the reference beside it: the
// first difference, with its pass, or an empty string.
std::string flyForced(Flock& flock, SourceKind first, unsigned threads, std::size_t handOverAt,
                      int passes)
{
    std::vector<Boid> reference = flock.boids;
    flock.setThreads(threads);
    flock.updatePass().forcePath(first, handOverAt);
    for (int pass = 0; pass < passes; ++pass)
    {
        flock.update(0.005);
        referenceUpdate(reference, 0.005);
        const std::string difference = firstDifference(flock.boids, reference);
        if (!difference.empty())
            return "pass " + std::to_string(pass) + ", " + difference;
    }
    return {};
}

std::uint64_t boidsOnAnySource(const UpdatePass& pass)
{
    std::uint64_t stepped = 0;
    for (std::size_t k = 0; k < sourceCount; ++k)
        stepped += pass.boidsOn(static_cast<SourceKind>(k));
    return stepped;
}

// Every source of the table as the first of a forced path, on one to four threads, whole or
// handed over at a boid, against the reference pass: the same bits, every boid stepped by
// exactly one source in each pass, and the first handing over where it was told to.
class ForcedSource : public testing::TestWithParam<std::tuple<std::size_t, unsigned, bool>>
{
};

TEST_P(ForcedSource, SameAsReference)
{
    constexpr std::size_t handOverAt = 40;
    constexpr int passes = 5;
    const SourceKind first = static_cast<SourceKind>(std::get<0>(GetParam()));
    const unsigned threads = std::get<1>(GetParam());
    const bool handedOver = std::get<2>(GetParam());
    for (std::uint64_t seed = 0; seed < 3; ++seed)
    {
        Flock flock = crowdedFlock(seed);
        ASSERT_EQ(flyForced(flock, first, threads, handedOver ? handOverAt : UpdatePass::noHandOver,
                            passes),
                  "")
            << "seed " << seed;
        const UpdatePass& pass = flock.updatePass();
        const std::uint64_t boids = passes * flock.boids.size();
        EXPECT_EQ(boidsOnAnySource(pass), boids) << "seed " << seed;
        if (stageOf(first).takesOver == SourceKind::count)
        {
            // Nobody takes over from it, so it takes every boid, whatever it is handed.
            EXPECT_EQ(pass.boidsOn(first), boids) << "seed " << seed;
            continue;
        }
        // The bounded grid needs a pass of steps to bound the next: it may leave the first
        // to the grid kept current.
        EXPECT_GT(pass.boidsOn(first), 0u) << "seed " << seed;
        if (handedOver)
        {
            EXPECT_LE(pass.boidsOn(first), passes * handOverAt) << "seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySource, ForcedSource,
                         testing::Combine(testing::Range<std::size_t>(0, sourceCount),
                                          testing::Range(1u, 5u), testing::Bool()),
                         [](const testing::TestParamInfo<ForcedSource::ParamType>& test)
                         {
                             const unsigned threads = std::get<1>(test.param);
                             return std::string(stages[std::get<0>(test.param)].name) + "On" +
                                    std::to_string(threads) +
                                    (threads == 1 ? "Thread" : "Threads") +
                                    (std::get<2>(test.param) ? "HandedOver" : "");
                         });

// With an infinite radius no search can be sized: a forced path leaves the boids to the
// sources that need none, and the bits are the reference's.
TEST(ForcedSourceWithInfiniteRadius, LeavesThePassToSourcesThatNeedNoReach)
{
    for (std::size_t k = 0; k < sourceCount; ++k)
    {
        const auto first = static_cast<SourceKind>(k);
        Flock flock = crowdedFlock(k);
        flock.boids[7].cohesionRadius = std::numeric_limits<double>::infinity();
        ASSERT_EQ(flyForced(flock, first, 3, UpdatePass::noHandOver, 3), "") << stages[k].name;
        const UpdatePass& pass = flock.updatePass();
        EXPECT_EQ(boidsOnAnySource(pass), 3 * flock.boids.size()) << stages[k].name;
        for (const Stage& stage : stages)
        {
            if (holds(stage.needs, Need::sizedReach))
            {
                EXPECT_EQ(pass.boidsOn(stage.kind), 0u) << stages[k].name << " first";
            }
        }
    }
}

// The checker itself, on candidates that break the contract one way each.
struct Fault
{
    const char* name;
    std::vector<std::uint32_t> candidates;
    const char* says;
};

TEST(CandidateChecks, NameWhatIsWrong)
{
    // Boid 2 at the origin; boids 1 and 3 within the reach, 0 and 4 far.
    const Body bodies[] = {{100, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 100, 0}};
    const Fault faults[] = {
        {"Good", {1, 3}, ""},
        {"GoodWithItself", {0, 1, 2, 3}, ""},
        {"MissingEarlier", {3}, "neighbour 1"},
        {"MissingLater", {1, 4}, "neighbour 3"},
        {"Unsorted", {3, 1}, "ascending"},
        {"Repeated", {1, 1, 3}, "ascending"},
    };
    for (const Fault& fault : faults)
    {
        const std::vector<std::uint32_t>& c = fault.candidates;
        const Candidates split = Candidates::around(c.data(), c.data() + c.size(), 2);
        const std::string found =
            checks::candidatesFault(2, split, 0, 0, bodies, bodies, 5, squaredThreshold(2));
        if (*fault.says == '\0')
        {
            EXPECT_EQ(found, "") << fault.name;
        }
        else
        {
            EXPECT_NE(found.find(fault.says), std::string::npos) << fault.name << ": " << found;
        }
    }
}

TEST(CandidateChecksDeathTest, StopWithThePassAndTheBoid)
{
    EXPECT_DEATH(checks::fail(7, 42, "a fault"), "check failed in pass 7 at boid 42: a fault");
}

} // namespace
