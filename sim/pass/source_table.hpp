#pragma once

// Every candidate source a pass can sweep with, one row each in the order of SourceKind: its
// class, its name and its stage in the plan of a pass (UpdatePass::run). The pass, the
// sweep's instantiations, the tests and the benchmark take their sources from here: a new
// source is its own file pair, an entry in SourceKind and a row.

#include "sim/pass/source_kind.hpp"
#include "sim/sources/bound_source.hpp"
#include "sim/sources/brute_force_source.hpp"
#include "sim/sources/grid_source.hpp"
#include "sim/sources/landing_source.hpp"
#include "sim/sources/list_source.hpp"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

/// What a stage needs before it takes boids. forcePath waives `listsTurn` and `threads` for
/// the stage it begins on.
enum class Need : unsigned
{
    nothing = 0,
    sizedReach = 1, // every radius finite, so that a search can be sized
    listsTurn = 2,  // the lists' policy gives them the pass (ListPolicy)
    threads = 4,    // more than one thread
};

constexpr Need operator|(Need a, Need b)
{
    return static_cast<Need>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

/// Whether `all` holds `one`.
constexpr bool holds(Need all, Need one)
{
    return (static_cast<unsigned>(all) & static_cast<unsigned>(one)) != 0;
}

/// What a stage runs on: the pass's threads (the tuner's, or those set), or the calling
/// thread alone.
enum class Runs
{
    onThreads,
    alone,
};

/// A source's stage in the plan of a pass. The boids that the stage before it left, it takes
/// where it has what it needs; where it does not, or where it gives up, the stage it names
/// takes over.
struct Stage
{
    SourceKind kind;
    const char* name;
    Need needs;
    Runs runs;
    /// Whether its candidates come from a grid (UpdatePass::gridPasses).
    bool grid;
    /// SourceKind::count where it never gives up: it then takes every boid left, whatever
    /// forcePath hands over.
    SourceKind takesOver;
};

/// A row of the table: a source's class, and its stage.
template <typename Source> struct SourceRow
{
    Stage stage;
};

/// The table. A pass begins on its first row unless forcePath says otherwise, and walks on
/// by `takesOver`.
inline constexpr auto sourceTable = std::make_tuple(
    // SourceRow<class>{{kind, name, needs, runs, grid, takesOver}}
    SourceRow<ListSource>{{SourceKind::lists, "Lists", Need::sizedReach | Need::listsTurn,
                           Runs::onThreads, false, SourceKind::boundGrid}},
    // On one thread the grid kept current costs less.
    SourceRow<BoundSource>{{SourceKind::boundGrid, "BoundGrid", Need::sizedReach | Need::threads,
                            Runs::onThreads, true, SourceKind::landingGrid}},
    // Where the steps are long: it needs nothing of them, and never gives up.
    SourceRow<LandingSource>{{SourceKind::landingGrid, "LandingGrid",
                              Need::sizedReach | Need::threads, Runs::onThreads, true,
                              SourceKind::currentGrid}},
    // Its allowance is nothing: on threads every boid would end its round.
    SourceRow<GridSource>{{SourceKind::currentGrid, "CurrentGrid", Need::nothing, Runs::alone, true,
                           SourceKind::count}},
    // No stage hands over to it: only forcePath begins on it.
    SourceRow<BruteForceSource>{{SourceKind::bruteForce, "BruteForce", Need::nothing,
                                 Runs::onThreads, false, SourceKind::currentGrid}});

namespace table
{
template <template <typename...> class List, typename Rows> struct ClassesOf;
template <template <typename...> class List, typename... Sources>
struct ClassesOf<List, std::tuple<SourceRow<Sources>...>>
{
    using type = List<Sources...>;
};

constexpr auto stagesOf = [](auto... rows)
{ return std::array<Stage, sizeof...(rows)>{rows.stage...}; };
} // namespace table

/// The sources' classes in the table's order, as List<ListSource, ...> (a std::tuple to hold
/// one of each, a testing::Types for a typed test suite).
template <template <typename...> class List>
using SourceClasses =
    typename table::ClassesOf<List, std::remove_const_t<decltype(sourceTable)>>::type;

static_assert(std::tuple_size_v<std::remove_const_t<decltype(sourceTable)>> == sourceCount,
              "one row for every SourceKind");

/// Every stage, by kind.
inline constexpr std::array<Stage, sourceCount> stages = std::apply(table::stagesOf, sourceTable);

constexpr const Stage& stageOf(SourceKind kind)
{
    return stages[indexOf(kind)];
}

/// The stage of the source of class Source.
template <typename Source> constexpr const Stage& stageOf()
{
    return std::get<SourceRow<Source>>(sourceTable).stage;
}

constexpr bool rowsInKindOrder()
{
    for (std::size_t k = 0; k < sourceCount; ++k)
    {
        if (indexOf(stages[k].kind) != k)
            return false;
    }
    return true;
}
static_assert(rowsInKindOrder(), "the table's rows follow SourceKind, one for each");
