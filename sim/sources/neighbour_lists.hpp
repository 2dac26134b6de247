#pragma once

#include "sim/sources/cell_frame.hpp"
#include "sim/threads/worker_pool.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/// For every boid, the boids that may come within a radius of it while nobody has moved
/// far: built from a snapshot of positions with the radius plus a skin, and good for as
/// long as every boid stays within half the skin of a point it was built for. Those points
/// are its position at the build and, near the edges of a known wrap area, the points the
/// wrap would send it to, so that a wrapped boid does not force a new build.
///
/// The boids whose positions fall into one small square cell (half the skin wide, or wider
/// where that would hold about one boid a cell), and
/// whose wrap images go to the same edges, share one list: every boid within the radius
/// plus the skin of the box around their positions or of its images, themselves included.
/// In a dense flock that divides the lists' memory and the cost of a build by the boids per
/// cell, for a few more candidates per boid.
class NeighbourLists
{
public:
    /// The area the frame loop wraps positions to, if it is known.
    struct WrapArea
    {
        double width = 0;
        double height = 0;
    };

    /// Builds the lists of `count` boids at (xs[i], ys[i]) for neighbour radius `radius`
    /// with a skin of `skin`, on `threads` of the pool's threads where there is a pool.
    /// Returns false, leaving no lists, where coordinates are too large for the rounding
    /// margins to hold, the lists would be too large, or their memory cannot be had (then
    /// every buffer is given back).
    bool build(const double* xs, const double* ys, std::size_t count, double radius, double skin,
               const WrapArea* area, WorkerPool* pool, unsigned threads);

    /// Forgets the lists, so that the next pass builds new ones.
    void clear();

    /// Whether lists for `count` boids and this radius are held.
    bool holds(std::size_t count, double radius) const;

    /// The skin the lists were built with.
    double skin() const { return builtSkin; }

    /// How wide the cells were whose boids share a list (0 where none share): a list holds
    /// no boid farther than the radius, the skin and this cell's diagonal from its boids.
    double shareCellWidth() const { return shareCell; }

    /// Whether boid i at (x, y) is still within half the skin of one of its points, so
    /// that the lists still hold every boid within the radius of every other. A boid with
    /// a non-finite coordinate is nobody's neighbour and never breaks them, until it
    /// comes back.
    bool covers(std::uint32_t i, double x, double y) const { return covers(i, x, y, 0); }

    /// Whether boid i at (x, y) is still within half the skin less `slack` of one of its
    /// points: that it may move by `slack` and still be covered.
    bool covers(std::uint32_t i, double x, double y, double slack) const;

    /// Boid i's candidates, in ascending index order; they may include boid i itself.
    const std::uint32_t* begin(std::uint32_t i) const { return listBegin[i]; }
    const std::uint32_t* end(std::uint32_t i) const { return listEnd[i]; }

    /// Entries the latest build made: its lists', or where it gave up past the cap, those
    /// it had made by then. Each thread building stops within lists::entriesPerReport and
    /// one list of the cap.
    std::size_t entries() const { return entriesMade; }

    /// Bytes held by the lists and the points.
    std::size_t memoryBytes() const;

    /// The most bytes of memoryBytes() that are not the candidates' room, for `count` boids
    /// built on up to `threads` threads: all that a build past the cap leaves. The room is
    /// at most 2 * lists::mostEntries entries more.
    static std::size_t mostBytesBesideCandidates(std::size_t count, unsigned threads);

private:
    /// A generous bound on what a boid costs beside the candidates, whatever its wrap images.
    static constexpr std::size_t bytesPerBoid = 1024;

    /// The build once its inputs are known to be good; throws std::bad_alloc.
    bool make(const double* xs, const double* ys, std::size_t count, double radius, double skin,
              const WrapArea* area, WorkerPool* pool, unsigned threads);
    void addPoints(const double* xs, const double* ys, std::size_t count, const WrapArea* area);
    void buildGrid(double cell);
    void makeGroups(std::size_t count);
    /// How wide the cells are whose boids share a list, for boids at (xs[k], ys[k]).
    double shareCellFor(const std::vector<double>& xs, const std::vector<double>& ys) const;

    /// Boids that share one list: those of one small cell, or one boid with wrap images.
    struct Group
    {
        std::uint32_t firstMember;
        std::uint32_t lastMember;
        // Where the wrap sends the members: 3 * x + y, each 0 for nowhere, 1 to 0 and 2 to
        // the width or the height.
        std::uint8_t imageCode;
    };

    /// The lists of a run of groups, made on one thread.
    struct Part
    {
        std::size_t firstGroup = 0;
        std::vector<std::uint32_t> candidates;
        // Each list's end in `candidates`, one per group of the part.
        std::vector<std::size_t> ends;
        // The candidates of one list as a bitmap over indices, read back in index order.
        std::vector<std::uint64_t> found;
        // Or, where they are few against the bitmap, as they were found, to be sorted.
        std::vector<std::uint32_t> picked;
    };

    /// The box [x0, x1] x [y0, y1] around a group's positions, or one of its wrap images.
    struct Box
    {
        double x0;
        double y0;
        double x1;
        double y1;
    };

    /// The entries a build's parts have made so far, and the most it may hold.
    struct EntryCount
    {
        std::atomic<std::size_t> made{0};
        std::size_t most = 0;
    };

    /// Makes the lists of groups [firstGroup, lastGroup) into `part`, adding their entries
    /// to the count as it goes; false where it stopped because the count passed its most.
    bool makeLists(Part& part, std::size_t firstGroup, std::size_t lastGroup, double listReach,
                   EntryCount& entries) const;
    /// Calls run(first, innerFirst, innerLast, last) for every row of the sorted points whose
    /// cells may hold a point within `listReach` of the box, until it returns false: the
    /// points [first, last) of the row, of which those in [innerFirst, innerLast) are within
    /// it wherever they lie.
    template <typename Run> void forEachRun(const Box& box, double listReach, Run run) const;
    /// How many points forEachRun looks at for the box, counted until there are `enough`.
    std::size_t pointsNear(const Box& box, double listReach, std::size_t enough) const;
    /// Marks the owner of every point within `listReach` of the box.
    void markNear(std::uint64_t* bits, const Box& box, double listReach,
                  double listReachSquared) const;
    /// Appends the owner of every point within `listReach` of the box, in no order.
    void pickNear(std::vector<std::uint32_t>& picked, const Box& box, double listReach,
                  double listReachSquared) const;
    static void takeFound(Part& part);
    /// Sorts members [begin, end) by where the wrap sends them, each code in index order.
    void sortByImage(std::uint32_t begin, std::uint32_t end);

    /// What the grouping of a build works in, kept between builds.
    struct GroupScratch
    {
        std::vector<double> ownX;
        std::vector<double> ownY;
        std::vector<std::uint32_t> owner;
        std::vector<std::uint32_t> cellOfOwn;
        std::vector<std::uint32_t> start;
        std::vector<std::uint32_t> sorted;
    };

    std::size_t boidCount = 0;
    double builtRadius = -1;
    double builtSkin = -1;
    double shareCell = 0;
    double tolerance = 0;
    double coordinateLimit = 0;
    std::size_t entriesMade = 0;

    // Every boid's points: its own position and its wrap images, grouped by boid.
    std::vector<double> pointX;
    std::vector<double> pointY;
    std::vector<std::uint32_t> pointOwner;
    std::vector<std::uint32_t> firstPoint;
    std::vector<std::uint8_t> imageCode;
    WrapArea wrapArea;

    // The points sorted into square cells, each a fraction of radius + skin wide.
    CellFrame frame;
    std::vector<std::uint32_t> cellStart;
    std::vector<double> sortedX;
    std::vector<double> sortedY;
    std::vector<std::uint32_t> sortedOwner;

    // The groups, and their members one group after another.
    std::vector<Group> groups;
    std::vector<std::uint32_t> members;

    // The lists, one after another in each part, and each boid's.
    std::vector<Part> parts;
    // The parts the latest build used, the first of `parts`.
    std::size_t partsUsed = 0;
    GroupScratch groupScratch;
    std::vector<const std::uint32_t*> listBegin;
    std::vector<const std::uint32_t*> listEnd;
};
