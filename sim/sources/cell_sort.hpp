#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Boids sorted by cell, as the grids that are built once a pass hold them: the boids of cell
/// c are [start[c], start[c + 1]) of x, y and index, in index order.
struct CellSort
{
    std::vector<std::uint32_t> start;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::uint32_t> index;

    /// Sorts the boids i below `count` with a cell (cellOf[i] >= 0) that keep(i) takes, at
    /// (xs[i], ys[i]), into `cells` cells.
    template <typename Keep>
    void sort(const double* xs, const double* ys, const std::int32_t* cellOf, std::size_t count,
              std::size_t cells, Keep keep)
    {
        start.assign(cells + 1, 0);
        for (std::size_t i = 0; i < count; ++i)
        {
            if (cellOf[i] >= 0 && keep(i))
                ++start[static_cast<std::size_t>(cellOf[i]) + 1];
        }
        for (std::size_t c = 0; c < cells; ++c)
            start[c + 1] += start[c];
        const std::size_t sorted = start[cells];
        x.resize(sorted);
        y.resize(sorted);
        index.resize(sorted);
        std::vector<std::uint32_t>& next = start;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (cellOf[i] < 0 || !keep(i))
                continue;
            const std::size_t slot = next[static_cast<std::size_t>(cellOf[i])]++;
            x[slot] = xs[i];
            y[slot] = ys[i];
            index[slot] = static_cast<std::uint32_t>(i);
        }
        // Filling moved each start to the next cell's: shift them back.
        for (std::size_t c = cells; c > 0; --c)
            start[c] = start[c - 1];
        start[0] = 0;
    }
};
