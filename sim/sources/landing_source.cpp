/*
 * Shares one landing grid between workers, each searching into its own buffers while keeps lands
 * boids for the others to find.
 */
#include "sim/sources/landing_source.hpp"

#include <memory>

bool LandingSource::begin(const PassBodies& bodies, const PassContext& pass, std::size_t from)
{
    std::unique_ptr<LandingGrid>& held = grid.held();
    if (!held)
        held = std::make_unique<LandingGrid>();
    if (!held->build(bodies.xs.data(), bodies.ys.data(), bodies.size(), from, bodies.reach))
        return false;
    if (buffers.size() < pass.workers)
        buffers.resize(pass.workers);
    // Sized after the build, whose count sets the room: 100 boids take 128 indices.
    for (Buffers& own : buffers)
    {
        own.found.resize(held->outRoom());
        held->prepare(own.search);
    }
    return true;
}

Candidates LandingSource::candidatesOf(std::uint32_t i, unsigned worker, const Body*)
{
    Buffers& own = buffers[worker];
    std::uint32_t* const out = own.found.data();
    const std::uint32_t* const end = out + grid.held()->candidatesOf(i, own.search, out);
    return Candidates::around(out, end, i);
}

bool LandingSource::keeps(std::uint32_t i, double x, double y, double) const
{
    // Once per boid and build: landing again would overwrite a link other threads may be
    // following.
    grid.get()->land(i, x, y);
    return true;
}
