#pragma once

#include "sim/model/polar_vector.hpp"
#include "sim/model/steering.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

/// A boid's position and heading, side by side as the scan reads them.
struct Body
{
    double x;
    double y;
    double angle;
};

/// Whether a position is finite: a boid at any other is nobody's neighbour, as every
/// distance from it fails every radius.
inline bool isFinite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

/// One separation neighbour, kept until the scan has found them all.
struct Pushing
{
    double dx;
    double dy;
    double squaredDistance;
};

/// A boid's neighbour radii as squared-distance thresholds (see squaredThreshold).
struct NeighbourLimits
{
    double separation = 0;
    double alignment = 0;
    double cohesion = 0;
    double largest = 0;
};

/// The largest double T with sqrt(T) <= radius, so that sqrt(q) <= radius exactly when
/// q <= T (sqrt is correctly rounded and monotone). Nothing qualifies for a NaN or
/// negative radius: the result is then -infinity.
double squaredThreshold(double radius);

/// How far the neighbour searches must reach for a largest radius `radius`: the radius
/// itself, except below the radii whose squares are normal doubles. There a squared
/// distance rounds to 0 or a subnormal, and pairs far wider apart than the radius pass its
/// threshold, as they do in the rules.
double searchRadius(double radius);

/// What the scans of one boid's candidates have found so far.
struct ScanSums
{
    /// The cohesion sums of offsets (neighbour minus boid), in candidate order, and the
    /// neighbours within the cohesion radius.
    CohesionSum cohesion;
    /// Headings written to `aligned` and pushes written to `pushes`.
    std::size_t aligned = 0;
    std::size_t pushing = 0;
};

/// Tests the candidates [first, last), indices into `bodies`, against the boid at (x, y)
/// in their order, and goes on with the sums where the last scan left them: the cohesion
/// sums take each cohesion neighbour's offset, `aligned` each alignment neighbour's
/// heading, `pushes` each separation neighbour. The same bits as adding neighbour by
/// neighbour, on every CPU. `aligned` and `pushes` need room for every candidate.
void scanCandidates(double x, double y, const NeighbourLimits& limits, const std::uint32_t* first,
                    const std::uint32_t* last, const Body* bodies, ScanSums& sums, double* aligned,
                    Pushing* pushes);

/// scanCandidates, but with each cohesion neighbour's offset written to `offsets` in order,
/// where sums.cohesion.count counts them, instead of being added to the sums: for candidates
/// whose sums must come after those of others not yet scanned. `offsets` needs room for
/// every candidate.
void scanCandidatesKeepingOffsets(double x, double y, const NeighbourLimits& limits,
                                  const std::uint32_t* first, const std::uint32_t* last,
                                  const Body* bodies, ScanSums& sums, double* aligned,
                                  Pushing* pushes, Components* offsets);
