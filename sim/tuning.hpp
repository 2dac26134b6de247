#pragma once

// Every threshold, cap, margin and count that steers how the update pass finds neighbours
// and how many threads it runs on, in one place. None of them decides a result: the pass
// gives the reference's bits whatever they are, and only its speed and memory move with
// them. The rules' own constants (radii, gains, the speed limit) stay with the rules.
//
// Each gives its unit and where its value came from: "measured" names the measurement on
// the 15-core machine of the benchmark tables; "reasoned" follows from the arithmetic or
// from another value here; "set by hand" was chosen while the pass was built and has no
// measurement of its own on record. A value set by hand is the first to measure anew.

#include <cstddef>
#include <cstdint>

namespace tuning
{

// Rounding margins --------------------------------------------------------------------------

namespace margins
{
/// Relative margin on a distance, far above its rounding error (a few ulps) wherever the
/// coordinate limits below hold. Reasoned.
constexpr double distance = 1e-9;
/// Relative margin on the lists' reach (radius plus skin) over what the cover test allows.
/// Reasoned: covers the rounding in both distance tests.
constexpr double listReach = 1.000001;
/// The lists are used only while coordinates stay within this many cover tolerances of
/// the origin, so that rounding stays far below the margins. Reasoned.
constexpr double listCoordinates = 1e9;
/// The bounded grid is used only while coordinates stay within this many reaches of the
/// origin, for the same reason. Reasoned.
constexpr double boundCoordinates = 1e5;
/// Cells wholly within the reach are taken untested only if within the reach less this
/// share of it, and a cell edge counts this share of a cell further away. Reasoned.
constexpr double innerCells = 1e-6;
/// Cells of the grid kept current are this much wider than the radius, so that every
/// rounding between a distance test and the cells' coordinates is covered. Reasoned.
constexpr double currentGridCell = 1.01;
} // namespace margins

// The candidate lists and their skin ---------------------------------------------------------

namespace lists
{
/// Narrowest skin, as a share of the radius: what a flock at 200 frames per second needs
/// for the lists to last two passes (a boid near the limit moves 1.5 px in 5 ms, the
/// skin at scale 1 is 20 px). Reasoned.
constexpr double narrowestSkin = 0.1;
/// Widest skin for lists that last two passes, as a share of the radius: past it the extra
/// candidates in every scan cost more than the builds saved. Set by hand.
constexpr double widestSkin = 0.5;
/// Passes the lists should last at the expected step: a build costs less than a pass, and
/// a wider skin costs in every scan. Set by hand.
constexpr double passesPerBuild = 2;
/// How much faster than the fastest boid seen any boid may go in the coming pass (ratio):
/// the speed rule adds a little every pass. Reasoned.
constexpr double stepMargin = 1.1;
/// Share of the fastest motion and the longest frame time kept from one pass to the next,
/// so that one fast boid that has slowed stops widening the skin. Reasoned (a half-life of
/// about 35 passes).
constexpr double speedMemory = 0.98;
/// A skin for one pass is this much wider than the expected step (ratio). Reasoned.
constexpr double onePassMargin = 1.05;
/// Widest skin for lists that last one pass, as a share of the radius. Reasoned: wider
/// lists hold about everyone and the grid does as well.
constexpr double onePassSkin = 1.0;
/// Passes handed to the grid at most after lists fail within their first pass (doubling
/// from 1). Reasoned.
constexpr std::uint32_t mostGridPasses = 63;
/// The lists hold while every boid stays within this share of the skin of one of its
/// points: just under half, which leaves room for the rounding of the distances.
constexpr double toleranceShare = 0.499;
/// Cells of the build's grid per reach (count): the cells a circle of the reach touches
/// cover little more than the circle, and smaller cells cost more in rows. Set by hand.
constexpr std::int32_t cellsPerReach = 4;
/// Cells whose boids share a list, as a share of the skin. Set by hand.
constexpr double shareOfSkin = 0.5;
/// Boids per shared cell asked for in a dense flock (count): a build costs about the same
/// per list whatever its boids. Set by hand, on the dense flock of 50,000 at scale 0.25.
constexpr double boidsPerShare = 4;
/// Shared cells no wider than this share of the reach, past which a sparse flock's extra
/// candidates outweigh the builds saved. Set by hand.
constexpr double widestShareOfReach = 0.15;
/// Parts of a build per thread building it (count): a thread that drew a crowd would keep
/// the others waiting. Set by hand.
constexpr std::size_t partsPerThread = 4;
/// Most entries the lists may hold (4 bytes each, 256 MiB): past it the grid does as well
/// without the memory. Reasoned.
constexpr std::size_t mostEntries = std::size_t{64} << 20;
/// Builds of new lists in the middle of one pass after a boid broke them with no stray
/// left to take it (count), before the rest of the pass goes to a grid. Reasoned: forty
/// boids jumping into a crowd at once need 1 on one thread, and a pass that needs more
/// is one the lists cannot last.
constexpr int rebuildsPerPass = 2;
} // namespace lists

// Expected steps ------------------------------------------------------------------------------

namespace steps
{
/// How much further than its own last step (at the coming frame time) a boid is expected
/// to move at most (ratio): room for speeding up and being pushed. Set by hand, on the
/// dense flock of 50,000 at scale 0.25.
constexpr double ownMargin = 1.5;
/// The least share of the fastest boid's expected step expected of any boid, so that one
/// that was still is not caught out by its first push. Reasoned.
constexpr double leastShare = 0.25;
/// Of the boids, this one in a hundred moving farthest is left to the strays when the
/// skin is sized (boids per outlier). Set by hand, on the dense flock.
constexpr std::size_t boidsPerOutlier = 100;
} // namespace steps

// Strays --------------------------------------------------------------------------------------

namespace strays
{
/// Strays worth having in one set of lists (count): each costs a scan of every boid, and
/// past this a new build is cheaper. Set by hand.
constexpr std::size_t most = 32;
/// Strays taken before a pass begins, of the most: the rest are kept for the boids that
/// break the lists in the middle of it. Reasoned.
constexpr std::size_t mostBeforePass = most / 2;
/// How far a stray may move in a threaded pass before the boids after it are done again,
/// as a share of the reach. Reasoned: the boids that meet it look this far.
constexpr double boundShare = 0.5;
} // namespace strays

// The threaded sweep --------------------------------------------------------------------------

namespace sweep
{
/// How much further than the fastest boid expected a listed boid may move in a threaded
/// round before the boids after it are done again (ratio). Set by hand.
constexpr double stepBoundMargin = 1.25;
/// The least of that bound, as a share of what the lists' cover allows. Reasoned.
constexpr double smallestStepBound = 0.1;
/// Spins of a wait before it blocks (count): about a few links of the chain of boids
/// waiting for earlier ones, far shorter than another program's time slice. Set by hand.
constexpr int spinsBeforeSleep = 4096;
} // namespace sweep

// The bounded grid ----------------------------------------------------------------------------

namespace bounded
{
/// Boids per one tested one by one (count): the largest hundredth of the bounds, so that a
/// few boids thrown far do not widen every search. Set by hand, on the dense flock.
constexpr std::size_t boidsPerLoose = 100;
/// Cells per search radius (count), so that a search's cells cover little more than its
/// circle. Set by hand, like the lists' cells.
constexpr double cellsPerRadius = 4;
/// Boids that moved further than their bounds in one pass (count), each costing the boids
/// after it their steps, before the grid on one thread does the rest. Reasoned from a
/// round's fixed cost, measured at about 0.25 ms: the cap is about a tenth of a second.
constexpr int settlesPerPass = 512;
} // namespace bounded

// The grid kept current -----------------------------------------------------------------------

namespace current
{
/// Cells searched each way from a boid's own (count): 1 gives 3 x 3 cells a radius wide.
/// Measured: half-radius cells (2) scan less area but ran slower.
constexpr std::int32_t cellReach = 1;
} // namespace current

// The automatic thread count ------------------------------------------------------------------

namespace threads
{
/// Flocks smaller than this never get threads (boids): measured, the gain is below what a
/// core is worth, and on a busy machine a helper taken off its core costs many passes.
constexpr std::size_t minBoids = 1000;
/// Most threads (count). Reasoned: each boid waits for its earlier neighbours, and the
/// formed flocks' work / span, which no count of threads can beat, is about 3 to 5 at
/// scale 1.
constexpr unsigned most = 8;
/// Passes on the chosen count before the first try, and the first wait between tries in
/// one direction. Reasoned.
constexpr int firstWait = 8;
/// Longest wait between tries in one direction (passes). Reasoned: a few seconds at the
/// window's frames.
constexpr int longestWait = 512;
/// Passes of a try (count). Reasoned: the middle of three says what one held-up pass does
/// not.
constexpr int passesPerTry = 3;
/// A step up must shorten the pass by at least this share. Measured at 2,000 boids: two
/// threads gained a tenth (5.70 to 5.22 ms), too little for their core.
constexpr double gainPerStep = 1.0 / 6;
/// How far the chosen count's passes may drift from their time at the choice (ratio)
/// before the tuner looks again. Set by hand, against a busy loop on every core.
constexpr double drift = 1.3;
/// One pass of the chosen count this much slower than its time (ratio), while no core is
/// idle, tries one thread at once. Set by hand: well beyond the drift above, and a pass
/// held up while some core is idle never counts. With it, the first 60 passes after a busy
/// loop took every core cost 1.04 to 1.07 times one thread's (boids_bench --switch, 2,000
/// to 10,000 boids, 15 cores), against 1.10 to 1.21 without.
constexpr double stall = 2;
/// Weight of the newest pass in the chosen count's mean time (share). Reasoned.
constexpr double newestWeight = 0.2;
/// A try of fewer threads is cut short once it is this much slower than the chosen count
/// (ratio). Reasoned: fewer threads are expected to be slower, but not by half.
constexpr double hopelessFewer = 1.5;
/// How often a tuner held to fewer threads looks whether the cores have turned idle
/// (passes). Reasoned: a look reads one small file of the system's, a few microseconds
/// against passes of a millisecond and more (the tuner runs only from 1,000 boids), and a
/// flock held back waits at most this long for its threads.
constexpr int coresLookPasses = 4;
/// How often the cores the process may use are looked up again (seconds): a container's
/// limits may change while the program runs. Reasoned.
constexpr double coresLookUpSeconds = 2;
/// How long after the system refused a thread the pass asks for one again (seconds): a
/// refusal costs little, but each is a system call that fails. Reasoned.
constexpr double retryRefusedSeconds = 10;
} // namespace threads

} // namespace tuning
