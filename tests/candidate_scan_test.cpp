// The candidate scan against a plain loop that takes one candidate after the other with
// branches: the vector path and the scalar tail must find the same neighbours, in the
// same order, and add the same sums to the bit, also where a part's offsets are kept
// apart and added afterwards.

#include "sim/pass/candidate_scan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Found
{
    ScanSums sums;
    std::vector<double> aligned;
    std::vector<Pushing> pushes;
};

Found plainScan(double x, double y, const NeighbourLimits& limits,
                const std::vector<std::uint32_t>& hits, const std::vector<Body>& bodies)
{
    Found found;
    for (const std::uint32_t hit : hits)
    {
        const Body& other = bodies[hit];
        const double dx = x - other.x;
        const double dy = y - other.y;
        const double squared = dx * dx + dy * dy;
        if (squared <= limits.cohesion)
        {
            found.sums.cohesion.sumX += other.x - x;
            found.sums.cohesion.sumY += other.y - y;
            ++found.sums.cohesion.count;
        }
        if (squared <= limits.alignment)
            found.aligned.push_back(other.angle);
        if (squared <= limits.separation)
            found.pushes.push_back({dx, dy, squared});
    }
    found.sums.aligned = found.aligned.size();
    found.sums.pushing = found.pushes.size();
    return found;
}

// Scans the hits before `split`, with room for all of them.
Found firstPart(double x, double y, const NeighbourLimits& limits,
                const std::vector<std::uint32_t>& hits, std::size_t split,
                const std::vector<Body>& bodies)
{
    Found found;
    found.aligned.assign(hits.size(), 0);
    found.pushes.assign(hits.size(), Pushing{});
    scanCandidates(x, y, limits, hits.data(), hits.data() + split, bodies.data(), found.sums,
                   found.aligned.data(), found.pushes.data());
    return found;
}

// Scans hits in two parts, split at `split`, as the pass does at the boid itself.
Found splitScan(double x, double y, const NeighbourLimits& limits,
                const std::vector<std::uint32_t>& hits, std::size_t split,
                const std::vector<Body>& bodies)
{
    Found found = firstPart(x, y, limits, hits, split, bodies);
    scanCandidates(x, y, limits, hits.data() + split, hits.data() + hits.size(), bodies.data(),
                   found.sums, found.aligned.data(), found.pushes.data());
    found.aligned.resize(found.sums.aligned);
    found.pushes.resize(found.sums.pushing);
    return found;
}

// The same, but with the part after `split` scanned keeping its offsets apart, and then
// joined in order, as a threaded step does with the candidates after the boid.
Found offsetsScan(double x, double y, const NeighbourLimits& limits,
                  const std::vector<std::uint32_t>& hits, std::size_t split,
                  const std::vector<Body>& bodies)
{
    Found found = firstPart(x, y, limits, hits, split, bodies);
    const std::uint32_t* first = hits.data();
    Found later = firstPart(x, y, limits, hits, 0, bodies);
    std::vector<Components> offsets(hits.size());
    scanCandidatesKeepingOffsets(x, y, limits, first + split, first + hits.size(), bodies.data(),
                                 later.sums, later.aligned.data(), later.pushes.data(),
                                 offsets.data());
    EXPECT_EQ(bitsOf(later.sums.cohesion.sumX), 0u) << "offsets kept are not summed";
    for (std::size_t k = 0; k < later.sums.cohesion.count; ++k)
    {
        found.sums.cohesion.sumX = found.sums.cohesion.sumX + offsets[k].x;
        found.sums.cohesion.sumY = found.sums.cohesion.sumY + offsets[k].y;
    }
    found.sums.cohesion.count += later.sums.cohesion.count;
    found.aligned.resize(found.sums.aligned);
    found.aligned.insert(found.aligned.end(), later.aligned.begin(),
                         later.aligned.begin() + static_cast<std::ptrdiff_t>(later.sums.aligned));
    found.pushes.resize(found.sums.pushing);
    found.pushes.insert(found.pushes.end(), later.pushes.begin(),
                        later.pushes.begin() + static_cast<std::ptrdiff_t>(later.sums.pushing));
    return found;
}

::testing::AssertionResult sameBits(const Found& actual, const Found& expected)
{
    if (bitsOf(actual.sums.cohesion.sumX) != bitsOf(expected.sums.cohesion.sumX) ||
        bitsOf(actual.sums.cohesion.sumY) != bitsOf(expected.sums.cohesion.sumY))
    {
        return ::testing::AssertionFailure()
               << "sums " << actual.sums.cohesion.sumX << ", " << actual.sums.cohesion.sumY
               << " against " << expected.sums.cohesion.sumX << ", " << expected.sums.cohesion.sumY;
    }
    if (actual.sums.cohesion.count != expected.sums.cohesion.count ||
        actual.aligned.size() != expected.aligned.size() ||
        actual.pushes.size() != expected.pushes.size())
    {
        return ::testing::AssertionFailure()
               << "counts " << actual.sums.cohesion.count << "/" << actual.aligned.size() << "/"
               << actual.pushes.size() << " against " << expected.sums.cohesion.count << "/"
               << expected.aligned.size() << "/" << expected.pushes.size();
    }
    for (std::size_t k = 0; k < expected.aligned.size(); ++k)
    {
        if (bitsOf(actual.aligned[k]) != bitsOf(expected.aligned[k]))
            return ::testing::AssertionFailure() << "heading " << k << " is " << actual.aligned[k]
                                                 << ", not " << expected.aligned[k];
    }
    for (std::size_t k = 0; k < expected.pushes.size(); ++k)
    {
        const Pushing& a = actual.pushes[k];
        const Pushing& e = expected.pushes[k];
        if (bitsOf(a.dx) != bitsOf(e.dx) || bitsOf(a.dy) != bitsOf(e.dy) ||
            bitsOf(a.squaredDistance) != bitsOf(e.squaredDistance))
            return ::testing::AssertionFailure() << "push " << k << " differs";
    }
    return ::testing::AssertionSuccess();
}

class CandidateScan : public testing::TestWithParam<std::size_t>
{
};

TEST_P(CandidateScan, FindsWhatAPlainLoopFinds)
{
    const std::size_t count = GetParam();
    std::mt19937_64 random(count);
    std::uniform_real_distribution<double> offset(-240.0, 240.0);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    const double x = 412.37;
    const double y = 97.001;
    std::vector<Body> bodies;
    for (std::size_t k = 0; k < count + 5; ++k)
        bodies.push_back({x + offset(random), y + offset(random), angle(random)});
    // Candidates out of order, one of them twice, as no list holds them but as the scan
    // must still take them.
    std::vector<std::uint32_t> hits;
    for (std::size_t k = 0; k < count; ++k)
        hits.push_back(static_cast<std::uint32_t>((k * 7 + 3) % bodies.size()));
    if (count > 2)
        hits[count - 1] = hits[1];

    // Thresholds on candidates' own squared distances, so that `within` is decided on
    // equality too.
    NeighbourLimits limits{30.0 * 30.0, 150.0 * 150.0, 200.0 * 200.0, 200.0 * 200.0};
    if (count >= 3)
    {
        const auto squareOf = [&](std::uint32_t hit)
        {
            const double dx = x - bodies[hit].x;
            const double dy = y - bodies[hit].y;
            return dx * dx + dy * dy;
        };
        limits.separation = squareOf(hits[0]);
        limits.alignment = squareOf(hits[1]);
        limits.cohesion = squareOf(hits[2]);
    }

    const Found expected = plainScan(x, y, limits, hits, bodies);
    for (std::size_t split = 0; split <= count; ++split)
    {
        EXPECT_TRUE(sameBits(splitScan(x, y, limits, hits, split, bodies), expected))
            << count << " candidates, split at " << split;
        EXPECT_TRUE(sameBits(offsetsScan(x, y, limits, hits, split, bodies), expected))
            << count << " candidates, offsets kept from " << split;
    }
}

// Every remainder of four, around the vector path's first and later rounds.
INSTANTIATE_TEST_SUITE_P(Counts, CandidateScan,
                         testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 31, 64, 257));

TEST(CandidateScan, NothingWithinNegativeThresholds)
{
    // What a NaN or negative radius gives: no neighbour at all, not even at distance 0.
    const std::vector<Body> bodies(9, Body{5, 5, 10});
    const std::vector<std::uint32_t> hits = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const double none = -std::numeric_limits<double>::infinity();
    const NeighbourLimits limits{none, none, none, none};
    const Found found = splitScan(5, 5, limits, hits, 0, bodies);
    EXPECT_EQ(found.sums.cohesion.count, 0u);
    EXPECT_EQ(found.aligned.size(), 0u);
    EXPECT_EQ(found.pushes.size(), 0u);
    EXPECT_EQ(bitsOf(found.sums.cohesion.sumX), 0u);
}

} // namespace
