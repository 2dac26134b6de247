/*
 * Builds random flocks that lean towards awkward cases, and flies a flock beside a reference copy
 * to find the first bit in which the two part. flock() draws a scale and a cluster centre, then
 * sends boids through place() and steer(). compare() copies that flock, and in each pass has
 * flyBoth() step both and firstDifference() check them, before the optional wrap and click are
 * applied to both alike. The maker's draws come from one shared generator, so adding, dropping or
 * reordering a draw changes the scenes that follow it.
 */
#include "tests/flock_maker.hpp"

#include "sim/model/polar_vector.hpp"
#include "sim/model/wrap.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

double FlockMaker::uniform(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

std::size_t FlockMaker::below(std::size_t n)
{
    // n must be at least 1: for 0, n - 1 wraps round to the largest size_t. Callers picking from a
    // list check that it is not empty first.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

double FlockMaker::scale()
{
    const double picks[] = {1, 2, 3, 0.5, 10};
    return below(4) == 0 ? picks[below(5)] : uniform(0.1, 5);
}

double FlockMaker::frameTime()
{
    const double picks[] = {static_cast<double>(0.005f),
                            0,
                            1,
                            static_cast<double>(0.0166f),
                            static_cast<double>(0.033f),
                            static_cast<double>(0.1f)};
    // Two times in three the time is drawn afresh and rounded through float, so that it is a value
    // a float can hold, like the picks.
    return below(3) == 0 ? picks[below(6)]
                         : static_cast<double>(static_cast<float>(uniform(0, 0.1)));
}

void FlockMaker::place(Boid& boid, const std::vector<Boid>& earlier)
{
    switch (below(6))
    {
    case 0: // anywhere in the window
        boid.x = uniform(0, 850);
        boid.y = uniform(0, 850);
        break;
    case 1: // outside it, not yet wrapped
        boid.x = uniform(-600, 1450);
        boid.y = uniform(-600, 1450);
        break;
    case 2: // on the point of an earlier boid, as a click there does
        if (!earlier.empty())
        {
            const Boid& other = earlier[below(earlier.size())];
            boid.x = other.x;
            boid.y = other.y;
            break;
        }
        [[fallthrough]];
    case 3: // exactly one of the radii away from an earlier boid
        if (!earlier.empty())
        {
            const Boid& other = earlier[below(earlier.size())];
            const double radii[] = {boid.separationRadius, boid.alignmentRadius,
                                    boid.cohesionRadius};
            const double radius = radii[below(3)] * boid.scale;
            // Two separate coins: one shift alone puts the boid a radius away along an axis, both
            // put it about 1.41 radii away on the diagonal, and neither leaves it on the other's
            // point.
            boid.x = below(2) ? other.x + radius : other.x;
            boid.y = below(2) ? other.y - radius : other.y;
            break;
        }
        [[fallthrough]];
    default: // in a tight cluster
        // Needs the centre that flock() draws before it places anyone; clicks placed later by
        // compare() gather round the same centre.
        boid.x = centreX + uniform(-40, 40) * boid.scale;
        boid.y = centreY + uniform(-40, 40) * boid.scale;
        break;
    }
}

void FlockMaker::steer(Boid& boid)
{
    if (below(4) == 0)
        return; // a new boid's velocity
    // The draw excludes its upper end, so a heading of exactly 360 has to be picked by hand.
    boid.velocity.angle = below(10) == 0 ? 360 : uniform(0, 360);
    // Now and then far over the limit, where above scale 2 the speed rule's overshoot
    // would make the boid faster still.
    boid.velocity.magnitude = uniform(0, below(8) == 0 ? 4000 : 400) * boid.scale;
}

Flock FlockMaker::flock(std::size_t size)
{
    Flock made(scale());
    centreX = uniform(0, 850);
    centreY = uniform(0, 850);
    // Only ever shrinks the grid. If the grid gives 100 boids, a size of 30 keeps the first 30,
    // while 130 keeps the 100 and leaves 30 to the loop below. The fill value is never used, but
    // this form asks no default constructor of Boid.
    made.boids.resize(std::min(size, made.boids.size()), made.boids.front());
    std::vector<Boid>& boids = made.boids;
    for (std::size_t i = 0; i < boids.size(); ++i)
    {
        if (below(2) == 0)
            continue; // a grid boid
        // The list holds this boid and the later ones too, so the boid picked to stand on or
        // beside may be itself.
        place(boids[i], boids);
        steer(boids[i]);
    }
    while (boids.size() < size)
    {
        Boid boid(made.scale);
        place(boid, boids);
        steer(boid);
        boids.push_back(boid);
    }
    return made;
}

namespace
{

// Widening a float is exact, so the shape's floats compare here just as well.
bool sameBits(double a, double b)
{
    // Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits match.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the speed rule will take its unscaled correction for boid i, whose steering is
// worked out here on the boid itself and then undone: the reversal that would have made
// the boid faster.
bool speedRuleCaps(std::vector<Boid>& boids, std::size_t i)
{
    Boid& boid = boids[i];
    const PolarVector before = boid.velocity;
    // Each rule sees the velocity the one before it left, so the order of the three matters.
    boid.velocity = boid.velocity.add(boid.separation(boids));
    boid.velocity = boid.velocity.add(boid.alignment(boids));
    boid.velocity = boid.velocity.add(boid.cohesion(boids));
    const PolarVector steered = boid.velocity;
    // Must be undone before the caller updates the boid, or the steering would be applied twice.
    boid.velocity = before;
    const double limit = boid.maxSpeed * boid.scale;
    // With scale 3 and a limit of 300, a steered speed of 1000 gets a correction of (300 - 1000) *
    // 3 = -2100, leaving 1100 backwards: faster than before, so it counts. From 800 the correction
    // is -1500, leaving 700, which does not.
    return steered.magnitude > limit &&
           steered.add(steered.angle, (limit - steered.magnitude) * boid.scale).magnitude >
               steered.magnitude;
}

// The reference pass, counting the boids whose speed is capped on the way.
void referenceUpdateCounting(std::vector<Boid>& boids, double dt, std::uint64_t& capped)
{
    for (std::size_t i = 0; i < boids.size(); ++i)
    {
        // Asked before the boid's own update, with the earlier boids already moved, so it sees
        // what that update will see. The count is added to, never reset.
        capped += speedRuleCaps(boids, i) ? 1 : 0;
        boids[i].update(dt, boids);
    }
}

} // namespace

std::string firstDifference(const std::vector<Boid>& fast, const std::vector<Boid>& reference)
{
    // Checked first, since the loop indexes both lists by the length of one.
    if (fast.size() != reference.size())
        return "sizes " + std::to_string(fast.size()) + " and " + std::to_string(reference.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
    {
        const Boid& a = fast[i];
        const Boid& b = reference[i];
        const struct
        {
            const char* name;
            double fast;
            double reference;
        } fields[] = {
            {"x", a.x, b.x},
            {"y", a.y, b.y},
            {"velocity.angle", a.velocity.angle, b.velocity.angle},
            {"velocity.magnitude", a.velocity.magnitude, b.velocity.magnitude},
            {"shape position x", static_cast<double>(a.shape.getPosition().x),
             static_cast<double>(b.shape.getPosition().x)},
            {"shape position y", static_cast<double>(a.shape.getPosition().y),
             static_cast<double>(b.shape.getPosition().y)},
            {"shape rotation", static_cast<double>(a.shape.getRotation()),
             static_cast<double>(b.shape.getRotation())},
        };
        for (const auto& field : fields)
        {
            if (sameBits(field.fast, field.reference))
                continue;
            std::ostringstream out;
            // Seventeen digits tell any two different finite doubles apart.
            out.precision(17);
            out << "boid " << i << ", " << field.name << ": fast " << field.fast << ", reference "
                << field.reference;
            return out.str();
        }
    }
    return {};
}

std::string flyBoth(Flock& flock, Flock& reference, double dt, int passes, std::uint64_t* capped)
{
    for (int pass = 0; pass < passes; ++pass)
    {
        flock.update(dt);
        if (capped != nullptr)
            referenceUpdateCounting(reference.boids, dt, *capped);
        else
            referenceUpdate(reference.boids, dt);
        const std::string difference = firstDifference(flock.boids, reference.boids);
        // Stops at the first difference, as later passes would only carry it on.
        if (!difference.empty())
            return "pass " + std::to_string(pass) + " (dt " + std::to_string(dt) + "), " +
                   difference;
    }
    return {};
}

std::string compare(FlockMaker& maker, Flock& flock, int passes, bool wrap, std::uint64_t* capped)
{
    Flock reference = flock;
    for (int pass = 0; pass < passes; ++pass)
    {
        // One pass per call, so that each gets its own frame time. The inner message therefore
        // says pass 0, and the number put in front here is the real one.
        const std::string difference = flyBoth(flock, reference, maker.frameTime(), 1, capped);
        if (!difference.empty())
            return "at pass " + std::to_string(pass) + ": " + difference;
        if (wrap)
        {
            flock.wrap(850, 850);
            for (Boid& boid : reference.boids)
                wrapPosition(boid, 850, 850);
        }
        if (maker.below(3) == 0)
        {
            // Serves only to carry a position: place() needs its radii and scale, and both flocks
            // then add their own boid at the same point.
            Boid click(flock.scale);
            maker.place(click, reference.boids);
            flock.addBoidAt(click.x, click.y);
            reference.addBoidAt(click.x, click.y);
        }
    }
    return {};
}

std::string flyBothAndWrap(Flock& flock, Flock& reference, double dt)
{
    // Compared before wrapping, so a difference made by the wrap itself shows only in the next
    // call.
    std::string difference = flyBoth(flock, reference, dt);
    flock.wrap(850, 850);
    for (Boid& boid : reference.boids)
        wrapPosition(boid, 850, 850);
    return difference;
}

Flock scatteredFlock(int clicks, std::uint64_t seed, double speed, double scale)
{
    Flock flock(scale);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> point(0, 850);
    std::uniform_real_distribution<double> heading(0, 360);
    for (int i = 0; i < clicks; ++i)
    {
        // Drawn on its own line because the order in which arguments are evaluated is unspecified,
        // and x must come from the earlier draw.
        const double x = point(random);
        flock.addBoidAt(x, point(random));
    }
    // Covers the grid boids as well as the clicked ones; the speed is taken as given, not
    // multiplied by the scale.
    for (Boid& boid : flock.boids)
        boid.velocity = {heading(random), speed};
    return flock;
}
