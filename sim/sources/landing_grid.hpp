#pragma once

// The candidates of a pass on several threads after a long frame, where a boid may land far
// from where it stood: a grid of where the boids stood when it was built, for the boids yet
// to step, and beside it the same cells filling with the boids as they land, on any thread.
//
// Guarantee: candidatesOf(i) holds, in ascending index order, every boid j < i that had
// not landed when it was asked, every landed boid j < i within the reach of where it
// landed, and every boid j > i within the reach of where it stood at the build: all that
// the pass in index order counts, whatever the boids' steps. So the boids after a boid
// need nothing of how far it moves, and no round ever ends early; the price is that a boid
// waits for every earlier boid still stepping (at most one per other thread). A boid with
// a non-finite coordinate is in no cell: with a finite reach it is nobody's neighbour, and
// has none.

#include "sim/sources/cell_frame.hpp"
#include "sim/sources/cell_sort.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class LandingGrid
{
public:
    /// What one thread needs for a search: the boids found, as a bitmap over indices.
    struct Search
    {
        std::vector<std::uint64_t> found;
    };

    /// Sorts `count` boids at (xs[i], ys[i]) into cells for the finite reach `reach`: those
    /// before `from` have landed where they stand, the others are yet to step. False,
    /// holding nothing, where the coordinates are too large for the searches' rounding
    /// margins. Only while no thread asks or lands.
    bool build(const double* xs, const double* ys, std::size_t count, std::size_t from,
               double reach);

    /// Boid i, not yet landed since the build, has landed at (x, y). Any thread, at once.
    void land(std::uint32_t i, double x, double y);

    /// Boid i's candidates, in ascending index order, written to `out`, which has room for
    /// outRoom() indices: how many. Any thread, at once, while others land.
    std::size_t candidatesOf(std::uint32_t i, Search& search, std::uint32_t* out) const;

    /// Sizes a search's bitmap for the boids of the latest build, so that candidatesOf
    /// allocates nothing.
    void prepare(Search& search) const { search.found.assign((boidCount + 63) / 64, 0); }

    /// The room candidatesOf needs: every boid's index, rounded up to a multiple of 64.
    std::size_t outRoom() const { return (boidCount + 63) / 64 * 64; }

    /// The width of the latest build's cells.
    double cellWidth() const { return frame.cellSize; }

private:
    static constexpr std::uint32_t none = ~std::uint32_t{0};

    bool landed(std::size_t j) const
    {
        return landedIn[j].load(std::memory_order_acquire) == stamp;
    }

    double reach = 0;
    double limit = 0;
    std::size_t boidCount = 0;
    CellFrame frame;
    std::vector<double> frameScratch;
    // Where each boid stood at the build.
    std::vector<double> ownX;
    std::vector<double> ownY;
    std::vector<std::int32_t> cellOfBoid;

    // The boids yet to step at the build, by cell.
    CellSort waiting;

    // The landed boids: each cell's latest, and after each boid the one landed in its cell
    // before it. A boid's link and landing point are written before it is made its cell's
    // latest, and never again until the next build.
    std::vector<std::atomic<std::uint32_t>> latest;
    std::vector<std::uint32_t> before;
    std::vector<double> landX;
    std::vector<double> landY;
    // The build's stamp where a boid has landed since it; every boid below the mark has.
    std::vector<std::atomic<std::uint32_t>> landedIn;
    std::uint32_t stamp = 0;
    alignas(64) std::atomic<std::size_t> landedBelow{0};
};
