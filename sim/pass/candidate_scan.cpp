#include "sim/pass/candidate_scan.hpp"

#include "sim/cpu_features.hpp"
#include "sim/tuning.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#if BOIDS_X86_AVX2
#include <immintrin.h>
#endif

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

// `value` where `keep` holds, +0 otherwise, by masking its bits: a compiler turns the plain
// conditional into a branch, which candidates on either side of a radius make costly.
double keepOrZero(bool keep, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= ~static_cast<std::uint64_t>(0) * static_cast<std::uint64_t>(keep);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The state of a scan, in locals so that the loop keeps its sums in registers: a sum kept
// in memory would put a store and a load into every link of the chain. With `offsets`, the
// cohesion offsets are written there in order instead of being summed.
struct Scan
{
    double x;
    double y;
    NeighbourLimits limits;
    ScanSums sums;
    double* aligned;
    Pushing* pushes;
    Components* offsets;

    // One candidate, exactly as the rules take it. Adding +0 for a boid outside the radius
    // leaves a sum as it was, to the bit: the sums start at +0 and so never become -0, the
    // one value that +0 would change. Without a branch, the sums stay in registers.
    void take(const Body& other)
    {
        const double dx = x - other.x;
        const double dy = y - other.y;
        const double squared = dx * dx + dy * dy;
        const bool cohesive = squared <= limits.cohesion;
        if (offsets != nullptr)
        {
            offsets[sums.cohesion.count] = {other.x - x, other.y - y};
        }
        else
        {
            sums.cohesion.addOffset(keepOrZero(cohesive, other.x - x),
                                    keepOrZero(cohesive, other.y - y));
        }
        sums.cohesion.count += cohesive ? 1 : 0;
        // Written always and kept only if within the radius: about half of the candidates
        // are, which no branch predictor guesses well.
        aligned[sums.aligned] = other.angle;
        sums.aligned += squared <= limits.alignment ? 1 : 0;
        if (squared <= limits.separation)
            pushes[sums.pushing++] = {dx, dy, squared};
    }

    // A candidate known to be within the separation radius.
    void push(const Body& other)
    {
        const double dx = x - other.x;
        const double dy = y - other.y;
        pushes[sums.pushing++] = {dx, dy, dx * dx + dy * dy};
    }
};

#if BOIDS_X86_AVX2
// Four candidates at a time with AVX2, where the CPU has it: each lane does the very
// operations of Scan::take(), and the sums still take the lanes one after the other, in
// order, so the bits are the same. (neighbour - boid) is -(boid - neighbour) exactly,
// rounding being symmetric, so its square is the same square.

// For each set of lanes (a 4-bit mask), the 32-bit elements that bring those lanes'
// doubles to the front, in order.
struct Packing
{
    alignas(32) std::int32_t order[16][8];
    int count[16];
};

constexpr Packing makePacking()
{
    Packing packing{};
    for (int mask = 0; mask < 16; ++mask)
    {
        std::size_t slot = 0;
        for (std::int32_t lane = 0; lane < 4; ++lane)
        {
            if ((mask >> lane & 1) == 0)
                continue;
            packing.order[mask][2 * slot] = 2 * lane;
            packing.order[mask][2 * slot + 1] = 2 * lane + 1;
            ++slot;
        }
        packing.count[mask] = static_cast<int>(slot);
    }
    return packing;
}

constexpr Packing packing = makePacking();

template <bool keepOffsets>
__attribute__((target("avx2"))) const std::uint32_t*
scanFours(Scan& scan, const std::uint32_t* hit, const std::uint32_t* last, const Body* bodies)
{
    const __m256d position = _mm256_setr_pd(scan.x, scan.y, scan.x, scan.y);
    const __m256d cohesion = _mm256_set1_pd(scan.limits.cohesion);
    const __m256d alignment = _mm256_set1_pd(scan.limits.alignment);
    const __m256d separation = _mm256_set1_pd(scan.limits.separation);
    __m128d sum = _mm_setr_pd(scan.sums.cohesion.sumX, scan.sums.cohesion.sumY);
    __m256i cohesive = _mm256_setzero_si256();
    std::size_t kept = scan.sums.cohesion.count;
    double* const aligned = scan.aligned;
    std::size_t alignedCount = scan.sums.aligned;
    for (; last - hit >= 4; hit += 4)
    {
        const Body& a = bodies[hit[0]];
        const Body& b = bodies[hit[1]];
        const Body& c = bodies[hit[2]];
        const Body& d = bodies[hit[3]];
        // Offsets (neighbour - boid) as (x, y) pairs: lanes a, c and b, d.
        const __m256d offsetsAC = _mm256_sub_pd(
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&a.x)), _mm_loadu_pd(&c.x), 1),
            position);
        const __m256d offsetsBD = _mm256_sub_pd(
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&b.x)), _mm_loadu_pd(&d.x), 1),
            position);
        // dx * dx + dy * dy for a, b, c, d.
        const __m256d squared = _mm256_hadd_pd(_mm256_mul_pd(offsetsAC, offsetsAC),
                                               _mm256_mul_pd(offsetsBD, offsetsBD));

        const __m256d cohesiveLanes = _mm256_cmp_pd(squared, cohesion, _CMP_LE_OQ);
        cohesive = _mm256_sub_epi64(cohesive, _mm256_castpd_si256(cohesiveLanes));
        const __m256d keptAC =
            _mm256_and_pd(offsetsAC, _mm256_unpacklo_pd(cohesiveLanes, cohesiveLanes));
        const __m256d keptBD =
            _mm256_and_pd(offsetsBD, _mm256_unpackhi_pd(cohesiveLanes, cohesiveLanes));
        // In candidate order: a, b, c, d.
        if constexpr (keepOffsets)
        {
            // Each lane's offset is written where the next one goes, and kept only if
            // the lane is cohesive.
            const int lanes = _mm256_movemask_pd(cohesiveLanes);
            double* const out = &scan.offsets->x;
            _mm_storeu_pd(out + 2 * kept, _mm256_castpd256_pd128(offsetsAC));
            kept += static_cast<std::size_t>(lanes & 1);
            _mm_storeu_pd(out + 2 * kept, _mm256_castpd256_pd128(offsetsBD));
            kept += static_cast<std::size_t>(lanes >> 1 & 1);
            _mm_storeu_pd(out + 2 * kept, _mm256_extractf128_pd(offsetsAC, 1));
            kept += static_cast<std::size_t>(lanes >> 2 & 1);
            _mm_storeu_pd(out + 2 * kept, _mm256_extractf128_pd(offsetsBD, 1));
            kept += static_cast<std::size_t>(lanes >> 3 & 1);
        }
        else
        {
            sum = _mm_add_pd(sum, _mm256_castpd256_pd128(keptAC));
            sum = _mm_add_pd(sum, _mm256_castpd256_pd128(keptBD));
            sum = _mm_add_pd(sum, _mm256_extractf128_pd(keptAC, 1));
            sum = _mm_add_pd(sum, _mm256_extractf128_pd(keptBD, 1));
        }

        // The headings within the alignment radius, packed to the front and written at once.
        const int alignedLanes = _mm256_movemask_pd(_mm256_cmp_pd(squared, alignment, _CMP_LE_OQ));
        const __m256d angles = _mm256_setr_pd(a.angle, b.angle, c.angle, d.angle);
        const __m256i order =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(packing.order[alignedLanes]));
        _mm256_storeu_pd(aligned + alignedCount, _mm256_castps_pd(_mm256_permutevar8x32_ps(
                                                     _mm256_castpd_ps(angles), order)));
        alignedCount += static_cast<std::size_t>(packing.count[alignedLanes]);

        const int pushingLanes = _mm256_movemask_pd(_mm256_cmp_pd(squared, separation, _CMP_LE_OQ));
        if (pushingLanes == 0)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((pushingLanes >> lane & 1) != 0)
                scan.push(bodies[hit[lane]]);
        }
    }
    scan.sums.cohesion.sumX = _mm_cvtsd_f64(sum);
    scan.sums.cohesion.sumY = _mm_cvtsd_f64(_mm_unpackhi_pd(sum, sum));
    alignas(32) std::int64_t counts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), cohesive);
    scan.sums.cohesion.count +=
        static_cast<std::size_t>(counts[0] + counts[1] + counts[2] + counts[3]);
    scan.sums.aligned = alignedCount;
    return hit;
}

#endif

} // namespace

namespace
{

void scanInOrder(Scan& scan, const std::uint32_t* first, const std::uint32_t* last,
                 const Body* bodies)
{
    const std::uint32_t* hit = first;
#if BOIDS_X86_AVX2
    if (cpuHasAvx2())
    {
        hit = scan.offsets != nullptr ? scanFours<true>(scan, hit, last, bodies)
                                      : scanFours<false>(scan, hit, last, bodies);
    }
#endif
    for (; hit != last; ++hit)
        scan.take(bodies[*hit]);
}

} // namespace

void scanCandidates(double x, double y, const NeighbourLimits& limits, const std::uint32_t* first,
                    const std::uint32_t* last, const Body* bodies, ScanSums& sums, double* aligned,
                    Pushing* pushes)
{
    Scan scan{x, y, limits, sums, aligned, pushes, nullptr};
    scanInOrder(scan, first, last, bodies);
    sums = scan.sums;
}

void scanCandidatesKeepingOffsets(double x, double y, const NeighbourLimits& limits,
                                  const std::uint32_t* first, const std::uint32_t* last,
                                  const Body* bodies, ScanSums& sums, double* aligned,
                                  Pushing* pushes, Components* offsets)
{
    Scan scan{x, y, limits, sums, aligned, pushes, offsets};
    scanInOrder(scan, first, last, bodies);
    sums = scan.sums;
}

double squaredThreshold(double radius)
{
    if (std::isnan(radius) || radius < 0)
        return -infinity;
    if (radius == infinity)
        return infinity;
    // radius * radius is within an ulp or two of the answer; step to the exact boundary.
    double t = std::min(radius * radius, DBL_MAX);
    while (t > 0 && std::sqrt(t) > radius)
        t = std::nextafter(t, 0.0);
    while (t < DBL_MAX && std::sqrt(std::nextafter(t, infinity)) <= radius)
        t = std::nextafter(t, infinity);
    return t;
}

double searchRadius(double radius)
{
    constexpr double smallest = tuning::margins::smallestNormalReach;
    return radius >= smallest ? radius : 2 * smallest;
}
