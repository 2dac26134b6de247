#pragma once

// Every threshold, cap, margin and count that steers how the update pass finds neighbours
// and how many threads it runs on, in one place. The rules' own constants (radii, gains,
// the speed limit) stay with the rules.
//
// Each value states its unit, the range it may take, and where it came from: "measured"
// names the measurement on the 15-core machine of the benchmark tables; "reasoned" follows
// from the arithmetic or from another value here; "set by hand" was chosen while the pass
// was built and has no measurement of its own on record.
//
// Anywhere in its range, a value moves only speed and memory: the pass gives the
// reference's bits. Values marked LOAD-BEARING are the exception: past their limit the
// pass may miss a neighbour, which the validating build's checks stop at once. Relations
// between values are static_asserts at the end. A test build (BOIDS_TUNING_VARIANT) halves
// or doubles every value within its range and runs the unit tests so.

#include <cstddef>
#include <cstdint>

#ifndef BOIDS_TUNING_VARIANT
#define BOIDS_TUNING_VARIANT 0
#endif

namespace tuning
{

/// The values moved in a test build: 0 none, 1 all halved, 2 all doubled, 3 those stated on
/// odd lines halved and the rest doubled, 4 the other way round; each held within its range.
constexpr int variant = BOIDS_TUNING_VARIANT;

/// `value`, moved as the build's variant says within [least, most]; `line` picks the
/// direction in the mixed variants. A value outside its own range does not compile.
template <typename T> constexpr T tuned(T value, T least, T most, int line)
{
    if (value < least || most < value)
        throw "a tuning value outside the range it states";
    const bool mixed = variant == 3 || variant == 4;
    const bool halve = variant == 1 || (mixed && (line % 2 == 1) == (variant == 3));
    const bool twice = variant == 2 || (mixed && !halve);
    const T moved = halve ? value / 2 : twice ? value * 2 : value;
    return moved < least ? least : most < moved ? most : moved;
}

} // namespace tuning

/// A tuning value with the range it may take.
#define BOIDS_TUNED(value, least, most) ::tuning::tuned(value, least, most, __LINE__)

namespace tuning
{

// Rounding margins --------------------------------------------------------------------------
//
// Every one is LOAD-BEARING: each covers a rounding error some orders of magnitude below it,
// and the least of its range keeps that room. Below it a search may miss a neighbour.

namespace margins
{
/// Relative margin on a distance, far above its rounding error (a few ulps) wherever the
/// coordinate limits below hold. Reasoned.
constexpr double distance = BOIDS_TUNED(1e-9, 1e-12, 1e-6);
/// Relative margin on the lists' reach (radius plus skin) over what the cover test allows.
/// Reasoned: covers the rounding in both distance tests.
constexpr double listReach = BOIDS_TUNED(1e-6, 1e-9, 1e-4);
/// The lists are used only while coordinates stay within this many cover tolerances of
/// the origin, so that rounding stays far below the margins. Reasoned. LOAD-BEARING: its
/// most keeps the rounding of a coordinate (1e10 * 2^-52, about 2e-6 tolerances) below the
/// share the cover leaves (toleranceShare's distance from a half).
constexpr double listCoordinates = BOIDS_TUNED(1e9, 1e6, 1e10);
/// The bounded grid is used only while coordinates stay within this many reaches of the
/// origin, for the same reason. Reasoned; LOAD-BEARING like listCoordinates.
constexpr double boundCoordinates = BOIDS_TUNED(1e5, 1e3, 1e6);
/// Cells wholly within the reach are taken untested only if within the reach less this
/// share of it, and a cell edge counts this share of a cell further away. Reasoned.
constexpr double innerCells = BOIDS_TUNED(1e-6, 1e-9, 1e-4);
/// Cells of the grid kept current are this share wider than the radius, so that every
/// rounding between a distance test and the cells' coordinates is covered. Reasoned.
constexpr double currentGridCell = BOIDS_TUNED(0.01, 1e-3, 0.1);
/// The rows and columns near a span are taken this share of the reach wider, and the gap
/// to a row is taken this share of a cell shorter: far above the rounding of the cells'
/// edges. Reasoned.
constexpr double spanReach = BOIDS_TUNED(1e-6, 1e-9, 1e-4);
constexpr double cellEdge = BOIDS_TUNED(1e-6, 1e-9, 1e-4);
/// Radii from here up have normal squares, whose rounding the margins above cover. A
/// smaller reach is searched as twice this: there squared distances round to 0 or a
/// subnormal, and a pair passes the threshold only when at most about sqrt(2) times this
/// apart. Reasoned. LOAD-BEARING: its least must keep its square normal (above 2.2e-308).
constexpr double smallestNormalReach = BOIDS_TUNED(1e-140, 1e-150, 1e-100);
} // namespace margins

// The candidate lists and their skin ---------------------------------------------------------

namespace lists
{
/// Narrowest skin, as a share of the radius: what a flock at 200 frames per second needs
/// for the lists to last two passes (a boid near the limit moves 1.5 px in 5 ms, the
/// skin at scale 1 is 20 px). Reasoned.
constexpr double narrowestSkin = BOIDS_TUNED(0.1, 0.05, 0.2);
/// Widest skin for lists that last two passes, as a share of the radius: past it the extra
/// candidates in every scan cost more than the builds saved. Set by hand.
constexpr double widestSkin = BOIDS_TUNED(0.5, 0.25, 1.0);
/// Passes the lists should last at the expected step: a build costs less than a pass, and
/// a wider skin costs in every scan. Set by hand.
constexpr double passesPerBuild = BOIDS_TUNED(2.0, 1.0, 4.0);
/// How much faster than the fastest boid seen any boid may go in the coming pass (ratio):
/// the speed rule adds a little every pass. Reasoned.
constexpr double stepMargin = BOIDS_TUNED(1.1, 1.05, 2.0);
/// Share of the fastest motion and the longest frame time kept from one pass to the next,
/// so that one fast boid that has slowed stops widening the skin. Reasoned (a half-life of
/// about 35 passes).
constexpr double speedMemory = BOIDS_TUNED(0.98, 0.9, 0.99);
/// The longest frame time kept is never more than this many times the latest pass's
/// (ratio), so that a stall's long frame stops widening the skin as soon as the frames are
/// short again. The skin is sized by the frame and the motion kept together, so it is then
/// at most this times fastestRemembered times a fresh one's.
/// Reasoned: fed-back frames change by less than this from one pass to the next but after
/// a stall, and what breaks the lists in the middle of a pass widens the next build's skin
/// all the same, whatever is remembered.
constexpr double mostRemembered = BOIDS_TUNED(2.0, 1.5, 8.0);
/// The fastest motion kept is never more than this many times the latest pass's (ratio):
/// the boids a stall threw slow down over tens of passes, and the lists' turn goes by this
/// motion. Measured, 50,000 boids at scale 0.25 after a 3 s stall: back in 4.6 to 7.4 s at
/// 2, 3.9 to 5.4 s at 1.25 (docs/benchmarks.md). Kept as close for the frame time, fed-back
/// passes of 20,000 boids at scale 0.5 took 1.12 to 1.33 times as long as at 2 (one run).
constexpr double fastestRemembered = BOIDS_TUNED(1.25, 1.1, 8.0);
/// A skin for one pass is this much wider than the expected step (ratio). Reasoned.
constexpr double onePassMargin = BOIDS_TUNED(1.05, 1.02, 2.0);
/// Widest skin for lists that last one pass, as a share of the radius. Reasoned: wider
/// lists hold about everyone and the grid does as well.
constexpr double onePassSkin = BOIDS_TUNED(1.0, 0.5, 2.0);
/// Passes handed to the grid at most after lists fail within their first pass (doubling
/// from 1). Reasoned.
constexpr std::uint32_t mostGridPasses = BOIDS_TUNED(63u, 1u, 1023u);
/// The lists hold while every boid stays within this share of the skin of one of its
/// points. LOAD-BEARING: two boids that each moved this share must still be within the
/// skin, so it stays under a half, with room for the rounding of the distances.
constexpr double toleranceShare = BOIDS_TUNED(0.499, 0.25, 0.499);
/// Cells of the build's grid per reach (count): the cells a circle of the reach touches
/// cover little more than the circle, and smaller cells cost more in rows. Set by hand.
constexpr std::int32_t cellsPerReach = BOIDS_TUNED(4, 1, 16);
/// Cells whose boids share a list, as a share of the skin. Set by hand.
constexpr double shareOfSkin = BOIDS_TUNED(0.5, 0.1, 1.0);
/// Boids per shared cell asked for in a dense flock (count): a build costs about the same
/// per list whatever its boids. Set by hand, on the dense flock of 50,000 at scale 0.25.
constexpr double boidsPerShare = BOIDS_TUNED(4.0, 1.0, 16.0);
/// Shared cells no wider than this share of the reach, past which a sparse flock's extra
/// candidates outweigh the builds saved. Set by hand.
constexpr double widestShareOfReach = BOIDS_TUNED(0.15, 0.05, 0.5);
/// Parts of a build per thread building it (count): a thread that drew a crowd would keep
/// the others waiting. Set by hand.
constexpr std::size_t partsPerThread = BOIDS_TUNED(std::size_t{4}, std::size_t{1}, std::size_t{16});
/// Most entries the lists may hold (4 bytes each, 256 MiB): past it the grid does as well
/// without the memory. A build stops as soon as its entries pass it, each thread within
/// entriesPerReport and one list past it, and then gives their memory back. Built lists
/// hold at most twice this room, as the buffers grow (512 MiB), and besides it a few
/// hundred bytes a boid and an eighth of a byte a boid per part of a build
/// (NeighbourLists::mostBytesBesideCandidates). Reasoned.
constexpr std::size_t mostEntries =
    BOIDS_TUNED(std::size_t{64} << 20, std::size_t{1} << 20, std::size_t{256} << 20);
/// A list is sorted from the points found, not read from a bitmap over every boid, where
/// the points looked at are fewer than the bitmap's words over this (ratio): a sort costs
/// about log2 of its count a point, a bitmap's word about one. Set by hand.
constexpr std::size_t bitmapWordsPerSorted =
    BOIDS_TUNED(std::size_t{16}, std::size_t{4}, std::size_t{64});
/// Entries a part of a build makes before it adds them to the build's shared count
/// (count): an add writes a line that every thread building reads, and a list in a sparse
/// flock holds a few dozen. Set by hand: at 16 KiB a thread, far below the cap.
constexpr std::size_t entriesPerReport =
    BOIDS_TUNED(std::size_t{4096}, std::size_t{256}, std::size_t{65536});
/// Builds of new lists in the middle of one pass after a boid broke them with no stray
/// left to take it (count), before the rest of the pass goes to a grid. Reasoned: forty
/// boids jumping into a crowd at once need 1 on one thread, and a pass that needs more
/// is one the lists cannot last.
constexpr int rebuildsPerPass = BOIDS_TUNED(2, 1, 8);
} // namespace lists

// Expected steps ------------------------------------------------------------------------------

namespace steps
{
/// How much further than its own last step (at the coming frame time) a boid is expected
/// to move at most (ratio): room for speeding up and being pushed. Set by hand, on the
/// dense flock of 50,000 at scale 0.25.
constexpr double ownMargin = BOIDS_TUNED(1.5, 1.2, 3.0);
/// The least share of the fastest boid's expected step expected of any boid, so that one
/// that was still is not caught out by its first push. Reasoned.
constexpr double leastShare = BOIDS_TUNED(0.25, 0.05, 1.0);
/// Of the boids, this one in a hundred moving farthest is left to the strays when the
/// skin is sized (boids per outlier). Set by hand, on the dense flock.
constexpr std::size_t boidsPerOutlier =
    BOIDS_TUNED(std::size_t{100}, std::size_t{10}, std::size_t{1000});
} // namespace steps

// Strays --------------------------------------------------------------------------------------

namespace strays
{
/// Strays worth having in one set of lists (count): each costs a scan of every boid, and
/// past this a new build is cheaper. Set by hand.
constexpr std::size_t most = BOIDS_TUNED(std::size_t{32}, std::size_t{4}, std::size_t{256});
/// Strays taken before a pass begins, of the most: the rest are kept for the boids that
/// break the lists in the middle of it. Reasoned.
constexpr std::size_t mostBeforePass = most / 2;
/// How far a stray may move in a threaded pass before the boids after it are done again,
/// as a share of the reach. Reasoned: the boids that meet it look this far.
constexpr double allowanceShare = BOIDS_TUNED(0.5, 0.1, 1.0);
} // namespace strays

// The threaded sweep --------------------------------------------------------------------------

namespace sweep
{
/// How much further than the fastest boid expected a listed boid may move in a threaded
/// round before the boids after it are done again (ratio). Set by hand.
constexpr double stepAllowanceMargin = BOIDS_TUNED(1.25, 1.1, 4.0);
/// The least of that allowance, as a share of what the lists' cover allows. Reasoned.
constexpr double smallestStepAllowance = BOIDS_TUNED(0.1, 0.01, 0.5);
/// How long a wait spins before it blocks (seconds): longer than a thread on the chain of
/// boids is held off its core by the system, since once waits sleep every wake-up lies on
/// the chain, the waits behind it outlast their spin too, and the pass pays a wake-up a boid
/// to its end. Measured on the landing grid on 12 threads, 50,000 boids at scale 0.25 in a
/// virtual machine whose host took 1 to 4 % of each core: with 0.5 ms and 2 ms a pass took
/// 28 and 26 s; with 5 ms and 10 ms, 0.29 to 0.37 s (with 0.14 ms 2.6 s on a quieter host).
constexpr double spinSeconds = BOIDS_TUNED(1e-2, 1e-6, 1e-1);
/// The same where a round has more threads than the cores it may use (seconds). Measured on
/// 2 cores, the threaded tests of 3 to 16 threads: 4.1 s with 0.5 ms, 5.2 and 5.3 s with
/// 10 ms.
constexpr double sharedCoreSpinSeconds = BOIDS_TUNED(5e-4, 1e-6, 1e-2);
} // namespace sweep

// The bounded grid ----------------------------------------------------------------------------

namespace bounded
{
/// Boids per one tested one by one (count): the largest hundredth of the allowances, so that a
/// few boids thrown far do not widen every search. Set by hand, on the dense flock.
constexpr std::size_t boidsPerLoose =
    BOIDS_TUNED(std::size_t{100}, std::size_t{10}, std::size_t{1000});
/// Cells per search radius (count), so that a search's cells cover little more than its
/// circle. Set by hand, like the lists' cells.
constexpr double cellsPerRadius = BOIDS_TUNED(4.0, 1.0, 16.0);
/// Most entries the cells' shared lists may hold, a boid (count): past it each boid is
/// searched for alone. Formed flocks of 2,000 to 50,000 boids at scales 0.25 to 1 held 51
/// to 61 a boid (measured); the room is about twice what any pass has held, at 4 bytes an
/// entry, while the bounded grid runs. Set by hand, with room for crowds.
constexpr std::size_t sharedEntriesPerBoid =
    BOIDS_TUNED(std::size_t{128}, std::size_t{16}, std::size_t{1024});
/// Most tiers of allowances the boids in cells are split into (count), each searched to the
/// reach plus the largest allowance in it. In the first passes after a 3 s stall (50,000
/// boids at scale 0.25) the largest hundredth of the allowances were up to 9 times the
/// median, and within twice of it from about the tenth pass: one search for all would
/// look that far for every boid. Set by hand: 6 tiers at tierRadiusRatio span 8 times the
/// median's search radius.
constexpr std::size_t mostTiers = BOIDS_TUNED(std::size_t{6}, std::size_t{1}, std::size_t{12});
/// Most ratio of one tier's search radius to the next one's (ratio), where the tiers are
/// enough: each tier's search then covers at most about twice the area of the next. Each
/// tier costs every search its rows, so tiers that would save less than that are not made.
/// Set by hand.
constexpr double tierRadiusRatio = BOIDS_TUNED(1.41, 1.1, 4.0);
/// Boids that moved further than their allowances in one pass (count), each costing the boids
/// after it their steps, before the grid on one thread does the rest. Reasoned from a
/// round's fixed cost, measured at about 0.25 ms: the cap is about a tenth of a second.
constexpr int settlesPerPass = BOIDS_TUNED(512, 1, 4096);
/// The bounded grid is taken only where its search's disc, shared among the threads less
/// those its own serial work takes (overheadThreads), is at most this many times the cells
/// the grid kept current searches on one thread (ratio). Measured on flights after a 3 s
/// stall at 50,000 boids: its passes cost about (0.28 x the ratio + 1.4 to 3.6) / threads
/// times the grid kept current's on one thread, the constant part growing with the rounds
/// that boids stepping past their allowances start (20 a pass when settled, 100 to 230 after
/// the stall). With 2 here and 1.5 below, a pass it takes costs at most about 1.25 times one
/// thread's where that part is largest. It chooses only between searches of equal bits.
constexpr double searchPerThread = BOIDS_TUNED(2.0, 1.0, 4.0);
/// The threads' worth of the bounded grid's pass that no count shares (count), as measured
/// above: its build, its rounds and its waits. Reasoned from those figures.
constexpr double overheadThreads = BOIDS_TUNED(1.5, 1.0, 3.0);
/// Passes handed straight to the stage after it at most after the bounded grid gave up in
/// passes in a row (doubling from 1). Reasoned: a pass that gives up costs its rounds on top
/// of the rest of the pass (1.3 to 1.6 times one thread's on the grid kept current, measured
/// at 50,000 boids at scale 0.5 with frames over a second), and gives up again while the
/// frames stay that long; a few passes later the frames may have shortened.
constexpr int mostSkippedPasses = BOIDS_TUNED(8, 1, 64);
} // namespace bounded

// The grid kept current -----------------------------------------------------------------------

namespace current
{
/// Cells searched each way from a boid's own (count): 1 gives 3 x 3 cells a radius wide.
/// Measured: half-radius cells (2) scan less area but ran slower.
constexpr std::int32_t cellReach = BOIDS_TUNED(1, 1, 2);
/// Boids per one left out of the block of cells on each side of each axis, here and in the
/// landing grid (count): the block covers the others, so thrown boids do not stretch it.
constexpr std::size_t boidsPerOutsider =
    BOIDS_TUNED(std::size_t{64}, std::size_t{8}, std::size_t{1024});
/// Cells further than this from the block, counted each way, are clamped into the
/// outermost (count). LOAD-BEARING: a cell's coordinate this far out rounds by about 2^-22
/// of a cell, far within currentGridCell's margin; and a cell's place must fit 32 bits
/// each way.
constexpr std::int64_t farthestCell =
    BOIDS_TUNED(std::int64_t{1} << 30, std::int64_t{1} << 20, std::int64_t{1} << 30);
} // namespace current

// The automatic thread count ------------------------------------------------------------------

namespace threads
{
/// Flocks smaller than this never get threads (boids): measured, the gain is below what a
/// core is worth, and on a busy machine a helper taken off its core costs many passes.
constexpr std::size_t minBoids =
    BOIDS_TUNED(std::size_t{1000}, std::size_t{100}, std::size_t{10000});
/// Most threads (count). Measured on 15 cores: past 8, 50,000 boids at scale 0.25 gained to
/// 15 threads (1.6 times 8's pace), 10,000 and 20,000 at scale 1 to 12 (1.3), 2,000 none;
/// no machine with more was at hand. The tuner takes a count only where it pays.
constexpr unsigned most = BOIDS_TUNED(16u, 2u, 64u);
/// Passes on the chosen count before the first try, and the first wait between tries in
/// one direction. Reasoned.
constexpr int firstWait = BOIDS_TUNED(8, 1, 64);
/// Longest wait between tries in one direction (passes). Reasoned: a few seconds at the
/// window's frames.
constexpr int longestWait = BOIDS_TUNED(512, 128, 4096);
/// The counts the tuner walks (threads), rising from one: `most` and the usable cores cut it,
/// and where they cut is its top rung. Not moved by the test variants. Doubling reaches the
/// top in few tries; past 8, half steps stop where the gain stops (12 at 10,000 boids).
constexpr unsigned ladder[] = {1, 2, 4, 8, 12, 16, 24, 32, 48, 64};
/// A flock that grew or shrank by more than this share since the times were measured is
/// measured anew (share). Set by hand: clicks add boids one at a time, and a few of them
/// call for no new tries.
constexpr double flockChange = BOIDS_TUNED(0.1, 0.02, 0.5);
/// Passes of one mix that end a try (count). Reasoned: the middle of three says what one
/// held-up pass does not.
constexpr int passesPerTry = BOIDS_TUNED(3, 2, 8);
/// Passes a try needs before it may be cut short as hopeless (count). Reasoned: one pass
/// may have been held up by another program.
constexpr int hopelessAfter = BOIDS_TUNED(2, 2, passesPerTry);
/// The chosen count's latest passes of one mix whose middle is weighed against its time
/// (count). Reasoned, like passesPerTry.
constexpr int recentPasses = BOIDS_TUNED(3, 3, 9);
/// A move to more threads must shorten the pass by at least this share per doubling of the
/// threads, compounded. Measured at 2,000 boids: two threads gained a tenth (5.70 to 5.22 ms).
constexpr double gainPerDoubling = BOIDS_TUNED(1.0 / 6, 0.05, 0.5);
/// How far the chosen count's passes may drift from their time at the choice (ratio)
/// before the tuner looks again. Set by hand, against a busy loop on every core.
constexpr double drift = BOIDS_TUNED(1.3, 1.1, 1.9);
/// One pass of the chosen count this much slower than its time (ratio), while no core is
/// idle, tries one thread at once. Set by hand: well beyond the drift above, and a pass
/// held up while some core is idle never counts. With it, the first 60 passes after a busy
/// loop took every core cost 1.04 to 1.07 times one thread's (boids_bench --switch, 2,000
/// to 10,000 boids, 15 cores), against 1.10 to 1.21 without.
constexpr double stall = BOIDS_TUNED(2.0, 2.0, 8.0);
/// A try that failed multiplies the wait before the next one in its direction by this
/// (ratio). Reasoned: tries that keep failing cost less and less of the flight. A move to
/// fewer threads sets the wait up back to firstWait instead (ThreadTuner::endTry).
constexpr int waitGrowth = BOIDS_TUNED(2, 2, 8);
/// A try cut short as hopeless multiplies its direction's wait by this on top (ratio).
/// Reasoned: it was far off, as on a busy machine.
constexpr int cutShortGrowth = BOIDS_TUNED(2, 1, 8);
/// Weight of the newest pass in the chosen count's mean time (share). Reasoned.
constexpr double newestWeight = BOIDS_TUNED(0.2, 0.05, 1.0);
/// A try of fewer threads is cut short once it is this much slower than the chosen count
/// (ratio). Reasoned: fewer threads are expected to be slower, but not by half.
constexpr double hopelessFewer = BOIDS_TUNED(1.5, 1.1, 4.0);
/// How often a tuner held to fewer threads looks whether the cores have turned idle
/// (passes). Reasoned: a look reads one small file of the system's, a few microseconds
/// against passes of a millisecond and more (the tuner runs only from 1,000 boids), and a
/// flock held back waits at most this long for its threads.
constexpr int coresLookPasses = BOIDS_TUNED(4, 1, 64);
/// How often the cores the process may use are looked up again (seconds): a container's
/// limits may change while the program runs. Reasoned.
constexpr double coresLookUpSeconds = BOIDS_TUNED(2.0, 0.5, 10.0);
/// How long after the system refused a thread the pass asks for one again (seconds): a
/// refusal costs little, but each is a system call that fails. Reasoned.
constexpr double retryRefusedSeconds = BOIDS_TUNED(10.0, 1.0, 60.0);
/// Frames from this long up (seconds) make their pass dearer the longer they are, and the
/// tuner weighs a pass only against passes whose frames are of the same doubling from here
/// (ThreadTuner::mixOf). Reasoned: at the speed limit a boid moves 300 px a second, against a
/// cohesion radius of 200 px (both scaled alike), so from an eighth of a second its step is a
/// fifth of the radius and more, and the threaded grids' searches and waits grow with it.
/// Below it the frame hardly changes a pass, and a pass grown slower there is the machine's.
constexpr double longFrame = BOIDS_TUNED(0.125, 0.0625, 0.5);
/// The lengths of frame the tuner tells apart (count): those shorter than longFrame, each
/// doubling from it, and the last with every longer frame (from 8 s at longFrame's value).
/// Reasoned: the frames after a stall fall through the doublings, a few passes in each, and
/// more lengths would leave each fewer passes to be weighed with.
constexpr std::size_t frameLengths = 8;
/// Passes of any mix after which a try ends, telling neither way (count). Reasoned: where
/// the mix changes every few passes, as the frames after a stall fall through their
/// lengths, passesPerTry passes of one mix may never come.
constexpr int longestTry = 4 * passesPerTry;
} // namespace threads

// Relations between values -------------------------------------------------------------------

/// Whether every count of `counts` is larger than the one before.
template <std::size_t n> constexpr bool rises(const unsigned (&counts)[n])
{
    for (std::size_t k = 1; k < n; ++k)
        if (counts[k] <= counts[k - 1])
            return false;
    return true;
}

static_assert(threads::ladder[0] == 1, "the tuner's ladder must start at one thread");
static_assert(rises(threads::ladder), "the tuner's ladder must rise from rung to rung");
static_assert(threads::most <=
                  threads::ladder[sizeof threads::ladder / sizeof threads::ladder[0] - 1],
              "the tuner's ladder must reach threads::most");
static_assert(lists::narrowestSkin < lists::widestSkin, "the skin's range must not be empty");
static_assert(lists::toleranceShare < 0.5,
              "two boids each moving the tolerance must stay within the skin of each other");
static_assert(lists::entriesPerReport * threads::most * 64 <= lists::mostEntries,
              "the entries a build's threads have not yet reported must be a sliver of the cap");
static_assert(strays::mostBeforePass < strays::most,
              "strays must be left for the boids that break the lists during a pass");
static_assert(threads::firstWait <= threads::longestWait, "the first wait is the shortest");
static_assert(threads::drift < threads::stall,
              "one stalled pass must be far slower than the drift that looks again");
static_assert(threads::passesPerTry >= 2, "a try cut short needs two passes to say so");
static_assert(threads::longestTry > threads::passesPerTry,
              "a try must have room for passesPerTry passes of one mix");
static_assert(margins::smallestNormalReach * margins::smallestNormalReach > 2.2250738585072014e-308,
              "the squares of the radii searched as they are must be normal");

} // namespace tuning
