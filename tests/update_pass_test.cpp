// The flock's fast pass against the reference pass (Boid::update on each boid in turn):
// the two must agree to the bit on every field of every boid.

#include "sim/faults.hpp"
#include "sim/model/flock.hpp"
#include "sim/model/wrap.hpp"
#include "sim/pass/candidate_scan.hpp"
#include "sim/pass/update_pass.hpp"
#include "sim/threads/worker_pool.hpp"
#include "sim/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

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

// Widening a float is exact, so the shape's floats compare here just as well.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first field in which two flocks differ, or an empty string.
std::string firstDifference(const std::vector<Boid>& fast, const std::vector<Boid>& reference)
{
    if (fast.size() != reference.size())
        return "sizes " + std::to_string(fast.size()) + " and " + std::to_string(reference.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
    {
        const Boid& a = fast[i];
        const Boid& b = reference[i];
        const struct
        {
            const char* name;
            double fast;
            double reference;
        } fields[] = {
            {"x", a.x, b.x},
            {"y", a.y, b.y},
            {"velocity.angle", a.velocity.angle, b.velocity.angle},
            {"velocity.magnitude", a.velocity.magnitude, b.velocity.magnitude},
            {"shape position x", static_cast<double>(a.shape.getPosition().x),
             static_cast<double>(b.shape.getPosition().x)},
            {"shape position y", static_cast<double>(a.shape.getPosition().y),
             static_cast<double>(b.shape.getPosition().y)},
            {"shape rotation", static_cast<double>(a.shape.getRotation()),
             static_cast<double>(b.shape.getRotation())},
        };
        for (const auto& field : fields)
        {
            if (sameBits(field.fast, field.reference))
                continue;
            std::ostringstream out;
            out.precision(17);
            out << "boid " << i << ", " << field.name << ": fast " << field.fast << ", reference "
                << field.reference;
            return out.str();
        }
    }
    return {};
}

// Builds random flocks that reach the corners of the rules: clusters denser than the
// separation radius, boids far outside the window, boids sharing a point, boids exactly
// a radius apart, mixed speeds and headings.
class FlockMaker
{
public:
    explicit FlockMaker(std::uint64_t seed) : random(seed) {}

    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(random);
    }

    std::size_t below(std::size_t n)
    {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    }

    double scale()
    {
        const double picks[] = {1, 2, 3, 0.5, 10};
        return below(4) == 0 ? picks[below(5)] : uniform(0.1, 5);
    }

    double frameTime()
    {
        // The window's frames, a frame as slow as a large flock makes it, none, a second.
        const double picks[] = {static_cast<double>(0.005f),
                                0,
                                1,
                                static_cast<double>(0.0166f),
                                static_cast<double>(0.033f),
                                static_cast<double>(0.1f)};
        return below(3) == 0 ? picks[below(6)]
                             : static_cast<double>(static_cast<float>(uniform(0, 0.1)));
    }

    // A point somewhere a user or a wandering boid could put one.
    void place(Boid& boid, const std::vector<Boid>& earlier)
    {
        switch (below(6))
        {
        case 0: // anywhere in the window
            boid.x = uniform(0, 850);
            boid.y = uniform(0, 850);
            break;
        case 1: // outside it, not yet wrapped
            boid.x = uniform(-600, 1450);
            boid.y = uniform(-600, 1450);
            break;
        case 2: // on the point of an earlier boid, as a click there does
            if (!earlier.empty())
            {
                const Boid& other = earlier[below(earlier.size())];
                boid.x = other.x;
                boid.y = other.y;
                break;
            }
            [[fallthrough]];
        case 3: // exactly one of the radii away from an earlier boid
            if (!earlier.empty())
            {
                const Boid& other = earlier[below(earlier.size())];
                const double radii[] = {boid.separationRadius, boid.alignmentRadius,
                                        boid.cohesionRadius};
                const double radius = radii[below(3)] * boid.scale;
                boid.x = below(2) ? other.x + radius : other.x;
                boid.y = below(2) ? other.y - radius : other.y;
                break;
            }
            [[fallthrough]];
        default: // in a tight cluster
            boid.x = centreX + uniform(-40, 40) * boid.scale;
            boid.y = centreY + uniform(-40, 40) * boid.scale;
            break;
        }
    }

    void steer(Boid& boid)
    {
        if (below(4) == 0)
            return; // a new boid's velocity
        boid.velocity.angle = below(10) == 0 ? 360 : uniform(0, 360);
        // Now and then far over the limit, where above scale 2 the speed rule's overshoot
        // would make the boid faster still.
        boid.velocity.magnitude = uniform(0, below(8) == 0 ? 4000 : 400) * boid.scale;
    }

    Flock flock(std::size_t size)
    {
        Flock made(scale());
        centreX = uniform(0, 850);
        centreY = uniform(0, 850);
        made.boids.resize(std::min(size, made.boids.size()), made.boids.front());
        std::vector<Boid>& boids = made.boids;
        for (std::size_t i = 0; i < boids.size(); ++i)
        {
            if (below(2) == 0)
                continue; // a grid boid
            place(boids[i], boids);
            steer(boids[i]);
        }
        while (boids.size() < size)
        {
            Boid boid(made.scale);
            place(boid, boids);
            steer(boid);
            boids.push_back(boid);
        }
        return made;
    }

    std::mt19937_64 random;
    double centreX = 425;
    double centreY = 425;
};

// Whether the speed rule will take its unscaled correction for boid i, whose steering is
// worked out here on the boid itself and then undone: the reversal that would have made
// the boid faster.
bool speedRuleCaps(std::vector<Boid>& boids, std::size_t i)
{
    Boid& boid = boids[i];
    const PolarVector before = boid.velocity;
    boid.velocity = boid.velocity.add(boid.separation(boids));
    boid.velocity = boid.velocity.add(boid.alignment(boids));
    boid.velocity = boid.velocity.add(boid.cohesion(boids));
    const PolarVector steered = boid.velocity;
    boid.velocity = before;
    const double limit = boid.maxSpeed * boid.scale;
    return steered.magnitude > limit &&
           steered.add(steered.angle, (limit - steered.magnitude) * boid.scale).magnitude >
               steered.magnitude;
}

// The reference pass, counting the boids whose speed is capped on the way.
void referenceUpdateCounting(std::vector<Boid>& boids, double dt, std::uint64_t& capped)
{
    for (std::size_t i = 0; i < boids.size(); ++i)
    {
        capped += speedRuleCaps(boids, i) ? 1 : 0;
        boids[i].update(dt, boids);
    }
}

// Flies `passes` passes of the flock's fast pass and of the reference on its copy, side by
// side at frame time dt: the first difference, with the pass of this flight it came in, or
// an empty string. `capped` counts the boids whose speed the reference capped.
std::string flyBoth(Flock& flock, Flock& reference, double dt, int passes = 1,
                    std::uint64_t* capped = nullptr)
{
    for (int pass = 0; pass < passes; ++pass)
    {
        flock.update(dt);
        if (capped != nullptr)
            referenceUpdateCounting(reference.boids, dt, *capped);
        else
            referenceUpdate(reference.boids, dt);
        const std::string difference = firstDifference(flock.boids, reference.boids);
        if (!difference.empty())
            return "pass " + std::to_string(pass) + " (dt " + std::to_string(dt) + "), " +
                   difference;
    }
    return {};
}

// Runs a flock through both passes side by side and reports the first difference, with
// clicks and the window's wrap between passes as the program does them.
std::string compare(FlockMaker& maker, Flock& flock, int passes, bool wrap,
                    std::uint64_t* capped = nullptr)
{
    Flock reference = flock;
    for (int pass = 0; pass < passes; ++pass)
    {
        const std::string difference = flyBoth(flock, reference, maker.frameTime(), 1, capped);
        if (!difference.empty())
            return "at pass " + std::to_string(pass) + ": " + difference;
        if (wrap)
        {
            flock.wrap(850, 850);
            for (Boid& boid : reference.boids)
                wrapPosition(boid, 850, 850);
        }
        if (maker.below(3) == 0)
        {
            Boid click(flock.scale);
            maker.place(click, reference.boids);
            flock.addBoidAt(click.x, click.y);
            reference.addBoidAt(click.x, click.y);
        }
    }
    return {};
}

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
        PathCase{"BoundGridToCurrentGrid", SourceKind::boundGrid, 3, 40, SourceKind::currentGrid}),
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

} // namespace

namespace
{

// How the frame loop's wrap reaches the flock between passes.
enum class Wrap
{
    ThroughFlock,  // Flock::wrap: the pass knows where wrapped boids land
    BoidByBoid,    // wrapPosition on each boid: the pass only sees that they moved
    ResizedWindow, // Flock::wrap with the window shrinking and growing again
};

const char* const wrapNames[] = {"ThroughFlock", "BoidByBoid", "ResizedWindow"};

std::ostream& operator<<(std::ostream& os, Wrap wrap)
{
    return os << wrapNames[static_cast<int>(wrap)];
}

// The starting grid and `clicks` boids at random points of the window, every boid at
// `speed` in a random direction.
Flock scatteredFlock(int clicks, std::uint64_t seed, double speed)
{
    Flock flock(1);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> point(0, 850);
    std::uniform_real_distribution<double> heading(0, 360);
    for (int i = 0; i < clicks; ++i)
    {
        const double x = point(random);
        flock.addBoidAt(x, point(random));
    }
    for (Boid& boid : flock.boids)
        boid.velocity = {heading(random), speed};
    return flock;
}

// What the lists promise for boids moving `speed` px per second at frame time dt, with
// largest radius `radius`, worked out from the tuning the pass is built with: how many
// passes a skin of their sizing lasts, and whether the pass takes lists at all.
int passesListsLast(double speed, double dt, double radius)
{
    using namespace tuning::lists;
    const double perShare = speed * dt * stepMargin / toleranceShare;
    const double wanted =
        std::clamp(perShare * passesPerBuild, narrowestSkin * radius, widestSkin * radius);
    const double skin = std::max(wanted, std::min(perShare * onePassMargin, onePassSkin * radius));
    return static_cast<int>(toleranceShare * skin / (speed * dt));
}

bool passTakesLists(double speed, double dt, double radius)
{
    using namespace tuning::lists;
    return speed * dt * stepMargin * onePassMargin < toleranceShare * onePassSkin * radius;
}

class ListedPass : public testing::TestWithParam<std::tuple<Wrap, unsigned>>
{
};

TEST_P(ListedPass, ReusesListsAndStaysExact)
{
    // A flock as a user forms one, flown for hundreds of frames: the candidate lists are
    // reused from pass to pass, boids drift past the skin, cross the edges and are wrapped.
    const Wrap way = std::get<0>(GetParam());
    // Near the speed limit from the start, so that many boids cross an edge.
    Flock flock = scatteredFlock(400, 11, 290);
    flock.setThreads(std::get<1>(GetParam()));
    Flock reference = flock;
    const int passes = 400;
    for (int pass = 0; pass < passes; ++pass)
    {
        ASSERT_EQ(flyBoth(flock, reference, static_cast<double>(0.005f)), "") << "at pass " << pass;
        const bool small = way == Wrap::ResizedWindow && pass % 100 >= 50;
        const double width = small ? 400 : 850;
        const double height = small ? 300 : 850;
        if (way == Wrap::BoidByBoid)
        {
            for (Boid& boid : flock.boids)
                wrapPosition(boid, width, height);
        }
        else
        {
            flock.wrap(width, height);
        }
        for (Boid& boid : reference.boids)
            wrapPosition(boid, width, height);
    }
    const std::uint64_t builds = flock.updatePass().listBuilds();
    EXPECT_GE(builds, 2u);
    if (way != Wrap::BoidByBoid)
    {
        // Half of what the skin lasts, for the boids that outrun the others and the wraps.
        const int lasting = passesListsLast(300, static_cast<double>(0.005f), 200);
        EXPECT_LT(builds, static_cast<std::uint64_t>(2 * passes / std::max(1, lasting)))
            << "lists that last " << lasting << " passes";
    }
    RecordProperty("builds", std::to_string(builds));
}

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
double unwaitedJump()
{
    const double cover =
        tuning::lists::toleranceShare * tuning::lists::narrowestSkin * Boid(1).cohesionRadius;
    return std::min(0.6 * cover, 6.0);
}

void jumpsPastTheWait(Flock& flock, double dt)
{
    const double jump = unwaitedJump();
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

std::string seenByTheNextBoid(const JumpCase&, const Flock& flown, const Flock& reference, unsigned)
{
    if (!(reference.boids[0].x > 100 + unwaitedJump() / 2))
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

const JumpCase jumpCases[] = {
    {"AcrossTheWindow", 1, 1.0, 3, crossesTheWindow, 0, nullptr},
    {"StrayingIntoACluster", 0.5, static_cast<double>(0.005f), 4, jumpsIntoACluster, 3,
     straysFromTheLists},
    {"ManyIntoACluster", 0.5, static_cast<double>(0.005f), 3, manyJumpIntoACluster, 0,
     buildTheListsAgain},
    {"PastTheWait", 1, 0.02, 1, jumpsPastTheWait, 0, seenByTheNextBoid},
    {"StraysAmongThreads", 1, 0.2, 8, fewStrayAhead, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, JumpingBoid,
                         testing::Combine(testing::ValuesIn(jumpCases),
                                          testing::Values(1u, 2u, 3u, 4u)),
                         [](const testing::TestParamInfo<std::tuple<JumpCase, unsigned>>& test)
                         {
                             return std::string(std::get<0>(test.param).name) + "On" +
                                    std::to_string(std::get<1>(test.param)) + "Threads";
                         });

TEST(UpdatePass, RunsSmallFlocksOnTheCallingThread)
{
    constexpr double dt = 0.005;
    Flock small(1);
    for (int pass = 0; pass < 50; ++pass)
    {
        small.update(dt);
        ASSERT_EQ(small.updatePass().threadsUsed(), 1u) << "pass " << pass;
    }
}

// One pass of the flock and of its reference copy at frame time dt, both then wrapped in
// the window as the program wraps them: the first difference after the pass, if any.
std::string flyBothAndWrap(Flock& flock, Flock& reference, double dt)
{
    std::string difference = flyBoth(flock, reference, dt);
    flock.wrap(850, 850);
    for (Boid& boid : reference.boids)
        wrapPosition(boid, 850, 850);
    return difference;
}

class FrameTime : public testing::TestWithParam<std::tuple<double, unsigned>>
{
};

TEST_P(FrameTime, ListsLastAtAnyFrameTime)
{
    // A formed flock near the speed limit, at one frame time: a boid moves up to 30 px a
    // pass at 100 ms. The lists must outlast a pass in steady flight, and the grid must not
    // become the way every pass goes.
    const double dt = std::get<0>(GetParam());
    Flock flock = scatteredFlock(500, 5, 295);
    flock.setThreads(std::get<1>(GetParam()));
    Flock reference = flock;
    const int passes = 120;
    for (int pass = 0; pass < passes; ++pass)
    {
        ASSERT_EQ(flyBothAndWrap(flock, reference, dt), "") << "pass " << pass;
    }
    // With the default tuning, up to 50 ms frames the lists last two passes or more; at
    // 100 ms a boid crosses a sixth of the radius per pass, and a skin wide enough for two
    // would cost more in every scan than the builds it saves: a build a pass, now and then
    // one more in the middle of a pass. Past what one-pass lists can hold, the grid.
    const UpdatePass& pass = flock.updatePass();
    const int lasting = passesListsLast(300, dt, 200);
    if (!passTakesLists(300, dt, 200))
    {
        // The first pass, with no motion seen yet, tries lists.
        EXPECT_GE(pass.gridPasses(), static_cast<std::uint64_t>(passes - 1));
        return;
    }
    const std::uint64_t mostBuilds = lasting >= 2 ? passes / 2 + 2 : passes + passes / 10;
    EXPECT_LE(pass.listBuilds(), mostBuilds)
        << "lists that last " << lasting << " passes; grid passes " << pass.gridPasses();
    EXPECT_LE(pass.gridPasses(), static_cast<std::uint64_t>(passes / 10))
        << "builds " << pass.listBuilds();
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameTime,
                         testing::Combine(testing::Values(0.001, static_cast<double>(0.005f), 0.02,
                                                          static_cast<double>(0.033f), 0.05, 0.1),
                                          testing::Values(1u, 3u)));

class LongFrame : public testing::TestWithParam<unsigned>
{
};

TEST_P(LongFrame, RunsTheGridOnThreads)
{
    // Half-second frames at scale 0.5: a boid near the speed limit crosses most of the
    // radius in a pass, so no lists can last one. The pass must still run on the threads,
    // each boid's candidates found around where it was with how far the others may move.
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

INSTANTIATE_TEST_SUITE_P(Threads, LongFrame, testing::Values(2u, 4u));

TEST(UpdatePass, SameBitsWithEveryCoreBusy)
{
    // Other programs on every core deschedule the pass's threads at any point of a pass;
    // the automatic count and a fixed one must still give the one-thread bits.
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    for (unsigned t = 0; t < WorkerPool::cores(); ++t)
        loops.emplace_back(
            [&stop]
            {
                while (!stop.load(std::memory_order_relaxed))
                {
                }
            });
    std::string difference;
    for (const unsigned threads : {0u, 4u})
    {
        FlockMaker maker(threads + 3);
        Flock flock = maker.flock(600);
        flock.setThreads(threads);
        difference = compare(maker, flock, 40, true);
        if (!difference.empty())
        {
            difference += ", threads " + std::to_string(threads);
            break;
        }
    }
    stop.store(true);
    for (std::thread& loop : loops)
        loop.join();
    EXPECT_EQ(difference, "");
}

// The machine refuses threads or the lists' memory: the pass goes on with what it has.
class Refused : public testing::Test
{
protected:
    ~Refused() override
    {
        faults::refuseThreadsAfter(-1);
        faults::refuseListMemoryAfter(-1);
    }
};

TEST_F(Refused, ThreadsLeaveThePassToThoseItHas)
{
    for (const int granted : {0, 1})
    {
        FlockMaker maker(static_cast<std::uint64_t>(granted) + 31);
        Flock flock = maker.flock(700);
        flock.setThreads(4);
        faults::refuseThreadsAfter(granted);
        ASSERT_EQ(compare(maker, flock, 6, true), "") << granted << " threads granted";
        EXPECT_EQ(flock.updatePass().threadsUsed(), static_cast<unsigned>(granted) + 1);
    }
}

TEST_F(Refused, ListMemoryLeavesThePassToTheGridUntilItIsThere)
{
    Flock flock = scatteredFlock(500, 3, 200);
    flock.setThreads(2);
    Flock reference = flock;
    faults::refuseListMemoryAfter(0);
    for (int pass = 0; pass < 4; ++pass)
    {
        ASSERT_EQ(flyBothAndWrap(flock, reference, 0.005), "") << "pass " << pass;
    }
    EXPECT_EQ(flock.updatePass().boidsOn(SourceKind::lists), 0u);
    faults::refuseListMemoryAfter(-1);
    for (int pass = 0; pass < 12; ++pass)
    {
        ASSERT_EQ(flyBothAndWrap(flock, reference, 0.005), "") << "pass " << pass;
    }
    EXPECT_GT(flock.updatePass().boidsOn(SourceKind::lists), 0u);
}

std::string listedName(const testing::TestParamInfo<std::tuple<Wrap, unsigned>>& test)
{
    return std::string(wrapNames[static_cast<int>(std::get<0>(test.param))]) + "On" +
           std::to_string(std::get<1>(test.param)) + "Threads";
}

INSTANTIATE_TEST_SUITE_P(Wraps, ListedPass,
                         testing::Combine(testing::Values(Wrap::ThroughFlock, Wrap::BoidByBoid,
                                                          Wrap::ResizedWindow),
                                          testing::Values(1u, 2u, 5u)),
                         listedName);

} // namespace
