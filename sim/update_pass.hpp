#pragma once

#include "sim/boid.hpp"
#include "sim/neighbour_lists.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

/// The largest double T with sqrt(T) <= radius, so that sqrt(q) <= radius exactly when
/// q <= T (sqrt is correctly rounded and monotone). Nothing qualifies for a NaN or
/// negative radius: the result is then -infinity.
double squaredThreshold(double radius);

/// The flock's update pass: the same result as Boid::update on every boid in index order,
/// to the bit, but with each boid's neighbours found in one scan of a short candidate list
/// (NeighbourLists), reused over many passes. Where no lists can be had (an infinite
/// radius, coordinates beyond the lists' margins) a grid of cells, kept current as the
/// boids move, finds them instead. Keeps its buffers between passes.
class UpdatePass
{
public:
    /// Runs every boid's motion step with frame time dt, in index order and in place.
    void run(std::vector<Boid>& boids, double dt);

    /// Tells the pass the area the frame loop wraps positions to, so that a boid's wrap
    /// need not cost a new build of the lists.
    void setWrapArea(double width, double height);

    /// Pairs (boid, other boid within its largest radius) met in the latest pass.
    std::uint64_t neighbourPairs() const { return pairs; }

    /// Builds of the candidate lists so far.
    std::uint64_t listBuilds() const { return builds; }

    /// Seconds spent building the candidate lists so far.
    double listBuildSeconds() const { return buildTime.count(); }

    /// The candidate lists, for their size.
    const NeighbourLists& neighbourLists() const { return lists; }

private:
    /// A boid's neighbour radii as squared-distance thresholds.
    struct Limits
    {
        double separation = 0;
        double alignment = 0;
        double cohesion = 0;
        double largest = 0;
    };

    /// One separation neighbour, kept until the scan has found them all.
    struct Pushing
    {
        double dx;
        double dy;
        double squaredDistance;
    };

    /// The boids whose positions fall into one cell, in no particular order.
    struct Cell
    {
        std::vector<double> x;
        std::vector<double> y;
        std::vector<std::uint32_t> index;
    };

    // The lists' skin, as a share of the largest radius.
    static constexpr double skinShare = 0.1;

    void load(const std::vector<Boid>& boids);
    bool listsReadyAtStart();
    std::size_t runListed(std::vector<Boid>& boids, double dt);
    void buildGrid();
    const Limits& limitsOf(const Boid& boid);
    void step(Boid& boid, std::uint32_t index, double dt);
    void steer(Boid& boid, std::uint32_t index, const std::uint32_t* hits, std::size_t count,
               double dt);
    void markCandidates(std::uint32_t index, double limit);
    std::size_t takeFound();
    std::int32_t cellOf(double x, double y) const;
    void insert(std::uint32_t index, std::int32_t cell);
    void remove(std::uint32_t index);
    void moveInGrid(std::uint32_t index);

    // Current positions and headings, kept in step with the boids as they move.
    std::vector<double> xs;
    std::vector<double> ys;
    // The same again, side by side, for the scan of a boid's candidates: one cache line
    // per candidate instead of three.
    struct Body
    {
        double x;
        double y;
        double angle;
    };
    std::vector<Body> bodies;
    // The largest neighbour radius of any boid, and whether one is infinite.
    double largestRadius = 0;
    bool infiniteRadius = false;

    NeighbourLists lists;
    NeighbourLists::WrapArea wrapArea;
    bool wrapAreaKnown = false;
    std::uint64_t builds = 0;
    std::chrono::duration<double> buildTime{0};
    // Passes the latest lists have lasted, and how many passes the grid runs before lists
    // that broke within their first pass are tried again.
    std::uint64_t passesSinceBuild = 0;
    std::uint32_t gridPassesLeft = 0;
    std::uint32_t gridPassesBackOff = 0;
    static constexpr std::uint32_t maxGridPasses = 63;

    // Thresholds of the last boid whose constants were seen; every boid normally has the
    // same ones, so they are worked out once per pass.
    Limits limits;
    double limitsKey[4] = {};
    bool limitsValid = false;

    // What one boid's scan found, in index order.
    std::vector<Pushing> pushing;
    std::vector<double> alignedAngles;

    // The grid: cells at least as wide as the largest radius, so that every neighbour of a
    // boid lies in the 3 x 3 cells around it. Positions outside the grid's area are clamped
    // into its border cells, which keeps that property. A boid with a NaN or infinite
    // coordinate is in no cell: with finite radii it is nobody's neighbour. With an
    // infinite radius everything goes into one cell.
    bool oneCell = false;
    double originX = 0;
    double originY = 0;
    double cellSize = 1;
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::vector<Cell> cells;
    std::vector<std::int32_t> cellIndex;
    std::vector<std::uint32_t> slotIndex;

    // The neighbours of one scan as a bitmap over indices, so that they are read back in
    // index order whichever cells they came from.
    std::vector<std::uint64_t> found;
    std::vector<double> squaredDistances;
    std::vector<std::uint32_t> neighbours;

    std::uint64_t pairs = 0;
};
