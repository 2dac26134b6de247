#pragma once

// When the candidate lists are built, how wide their skin is, and when the grid runs
// instead.
//
// Lists built with a skin hold every pair within the radius for as long as every boid stays
// within half the skin of where it was at the build. The policy sizes the skin from the
// motion the passes see: the fastest boid's step per second of frame time, times the frame
// time of the coming pass. So the lists last a few passes at any frame time, and a slow
// pass, which makes the next frame longer, widens the next skin instead of breaking the
// lists. Where a boid moves so far in a pass that lasting two would need more than the
// widest skin, the skin lasts one pass: it is sized for the coming frame alone, up to a skin
// as wide as the radius. Lists that break within their first pass, and builds that fail,
// hand the next passes to the grid, for twice as many passes each time up to a bound; a
// pass the lists last ends the back-off.
//
// Nothing here decides a result: the policy only chooses between searches that give the
// same bits.

#include <cstdint>

class ListPolicy
{
public:
    /// The largest distance a boid is expected to move in a pass of frame time dt.
    double expectedStep(double dt) const;

    /// The skin to build lists with for neighbour radius `radius`, before a pass of frame
    /// time dt.
    double skinFor(double radius, double dt) const;

    /// Whether the coming pass of frame time dt should use lists for neighbour radius
    /// `radius`: false while the grid has passes left after a failure, or where a boid is
    /// expected to cross half the radius in the pass.
    bool listsTurn(double radius, double dt);

    /// After every pass: the largest distance a boid moved, and the frame time.
    void moved(double largestStep, double dt);

    /// In the middle of a pass: a boid has moved this far with frame time dt.
    void sawStep(double step, double dt);

    /// New lists were built.
    void built() { passesSinceBuild = 0; }

    /// The lists lasted the whole pass.
    void lasted();

    /// The lists broke too often in one pass, or could not be built.
    void failed();

private:
    void backOff();

    // The fastest motion seen, in distance per second of frame time, slowly forgotten and
    // never more than a few times the latest pass's.
    double speed = 0;
    // The longest frame time seen, forgotten in the same way.
    double longestDt = 0;
    std::uint64_t passesSinceBuild = 0;
    std::uint32_t gridPassesLeft = 0;
    std::uint32_t gridPassesBackOff = 0;
};
