#pragma once

// The candidates of a pass on several threads where no lists are held: a grid of where the
// boids were when it was built, searched with each boid's own allowance on how far it may move
// in the pass.
//
// Guarantee: candidatesOf(i) holds, in ascending index order, every boid j other than i
// whose position at the build lies within the reach plus j's allowance of boid i's position
// there, and every settled boid within the reach of where it settled. So while every boid
// that steps moves at most its allowance, or is settled before any boid after it is handed out,
// boid i (not yet moved) finds among them every boid j < i within the reach of it after j's
// step and every boid j > i within the reach before: all that the pass in index order
// counts. The boids in cells are split into tiers by allowance, each in cells of its own
// searched to the reach plus the largest allowance in it, so that a boid is found no farther
// than tuning::bounded::tierRadiusRatio times the reach plus its own allowance, or plus the
// median where its own is smaller (past tuning::bounded::mostTiers tiers, further); the few
// with the largest allowances (at most one in a hundred) are tested one by one. A boid with
// a non-finite coordinate is in no cell: with a finite reach it is nobody's neighbour, and
// has none.
//
// Where share() has been called since the build, the boids of one cell of a tier take one
// list: every boid the searches above find from any point of the box around those boids'
// positions, the boids themselves included. So a list holds no boid farther from that box
// than the searches above look from a point, and a crowded cell costs one search instead
// of one a boid.

#include "sim/sources/cell_frame.hpp"
#include "sim/sources/cell_sort.hpp"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

class WorkerPool;

class BoundGrid
{
public:
    /// What one thread needs for a search: the boids found, as a bitmap over indices, and
    /// the settled boids near the boid asking.
    struct Search
    {
        std::vector<std::uint64_t> found;
        std::vector<std::uint32_t> near;
    };

    /// A boid's candidates [first, end), in ascending index order.
    struct Found
    {
        const std::uint32_t* first;
        const std::uint32_t* end;
    };

    /// Sorts `count` boids at (xs[i], ys[i]), each of which may move by allowances[i], into
    /// cells for the finite reach `reach`. False, holding nothing, where the coordinates are
    /// too large for the searches' rounding margins.
    bool build(const double* xs, const double* ys, const double* allowances, std::size_t count,
               double reach);

    /// The area of the box the boids stand in: no search finds boids outside it.
    double area() const { return wholeArea; }

    /// The area a search covers, as the boids in cells share it: each tier's disc, within
    /// the area, weighted by the tier's share of those boids.
    double searchArea() const { return meanSearchArea; }

    /// How far boid i may move in the pass.
    double allowanceOf(std::uint32_t i) const { return allowances[i]; }

    /// Boid i has moved further than its allowance, to (x, y), and moves no more in this pass.
    void settle(std::uint32_t i, double x, double y);

    /// Gives the boids of each cell their shared list, made on `workers` threads of the pool
    /// (on this one alone where there is none). False, sharing none, where the lists would
    /// hold more than tuning::bounded::sharedEntriesPerBoid entries a boid or their memory
    /// cannot be had: each boid is then searched for alone. Between build() and the first
    /// candidatesOf().
    bool share(WorkerPool* pool, unsigned workers);

    /// Boid i's candidates, in ascending index order, perhaps with boid i among them: its
    /// cell's shared list, or where it has none or settled boids may be near, written to
    /// `out`, which has room for outRoom() indices. Good until the next build, share or
    /// settle, and the next call with this `out`.
    Found candidatesOf(std::uint32_t i, Search& search, std::uint32_t* out) const;

    /// Sizes a search's buffers for the boids of the latest build, so that candidatesOf
    /// allocates nothing.
    void prepare(Search& search) const;

    /// The room candidatesOf needs: every boid's index, rounded up to a multiple of 64.
    std::size_t outRoom() const { return (boidCount + 63) / 64 * 64; }

private:
    /// Boids tested one by one: the fast ones at their positions at the build, the settled
    /// ones where they settled; each with the square of the distance it may be found at.
    struct Loose
    {
        std::vector<std::uint32_t> index;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> limit;

        void clear();
        void add(std::uint32_t i, double atX, double atY, double within);
    };

    /// The box a set of points stands in, and how many.
    struct Box
    {
        double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
        std::size_t count = 0;

        void add(double x, double y);
        /// Its area, 0 where it holds no point.
        double area() const { return count == 0 ? 0 : (maxX - minX) * (maxY - minY); }
    };

    /// Boids whose allowances lie between the next tier's bound and this one's, in cells of
    /// their own among the cells of all tiers.
    struct Tier
    {
        CellFrame frame;
        std::size_t firstCell = 0;
        // The distance its boids are searched to, and its square with the margin.
        double radius = 0;
        double limit = 0;
    };

    /// Splits the boids into tiers below the allowance `widest`, sorted into the tiers'
    /// cells, and the faster ones, tested one by one.
    void sortIntoTiers(const double* xs, const double* ys, std::size_t count, double widest,
                       double median);

    static void markLoose(const Loose& loose, double x, double y, std::uint64_t* found);
    /// Calls visit(tier, first, last) for every run [first, last) of the sorted boids whose
    /// cells may hold a boid within its tier's search of the box.
    template <typename Visit> void forEachRun(const Box& box, Visit visit) const;
    /// Boid i's candidates, searched for it alone, written to `out`: how many.
    std::size_t searchAlone(std::uint32_t i, std::uint64_t* found, std::uint32_t* out) const;
    /// Makes the shared list of a cell of boids, on `worker`'s buffers: its entries.
    std::size_t shareCell(std::size_t cell, unsigned worker);

    /// A boid in cells of no tier: a fast one, or one with no position.
    static constexpr std::uint8_t noTier = 0xff;

    /// Where a cell's shared list lies: entries [first, last) of a worker's part.
    struct SharedList
    {
        std::uint32_t part = 0;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };

    double reach = 0;
    std::size_t boidCount = 0;
    std::vector<double> allowances;
    std::vector<double> ownX;
    std::vector<double> ownY;
    std::vector<double> order;

    std::vector<Tier> tiers;
    double wholeArea = 0;
    double meanSearchArea = 0;
    // The boids whose allowances are at most the widest tier's, by cell over all tiers; and
    // each boid's tier and cell (-1 for a boid with no position).
    CellSort slow;
    std::vector<std::uint8_t> tierOfBoid;
    std::vector<std::int32_t> cellOfBoid;

    Loose fast;
    Loose settled;

    // The cells' shared lists, where share() made them since the build: by cell, and one part
    // of entries and one bitmap per worker that made them.
    bool shared = false;
    std::vector<SharedList> sharedLists;
    std::vector<std::vector<std::uint32_t>> parts;
    std::vector<std::vector<std::uint64_t>> shareFound;
};
