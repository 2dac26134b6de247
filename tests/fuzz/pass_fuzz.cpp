// Any bytes, decoded into a flock and what happens to it: a scale, boids at any positions
// and velocities (coincident ones and far outside the window included), frame times,
// wraps at any window size down to 1 x 1, clicks and thread counts. After every pass the
// flock's own pass and the reference pass must agree on every double, to the bit.

#include "sim/model/flock.hpp"
#include "sim/model/wrap.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Reads the bytes in order; past their end, zeros.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    template <typename T> T next()
    {
        T value{};
        std::uint8_t raw[sizeof(T)] = {};
        for (std::uint8_t& byte : raw)
            byte = at < size ? data[at++] : 0;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

    std::uint8_t small(std::uint8_t below) { return next<std::uint8_t>() % below; }

    // A double from a few useful kinds: any bits, one in the window, a small one.
    double coordinate()
    {
        switch (small(4))
        {
        case 0:
            return next<double>();
        case 1:
            return static_cast<double>(next<std::uint16_t>() % 900);
        case 2:
            return static_cast<double>(next<std::int16_t>()) / 64;
        default:
            return static_cast<double>(next<float>());
        }
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// The same bits, for the doubles and the shapes' floats alike.
template <typename Number> bool same(Number a, Number b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameFlocks(const std::vector<Boid>& a, const std::vector<Boid>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (!same(a[i].x, b[i].x) || !same(a[i].y, b[i].y) ||
            !same(a[i].velocity.angle, b[i].velocity.angle) ||
            !same(a[i].velocity.magnitude, b[i].velocity.magnitude) ||
            !same(a[i].shape.getPosition().x, b[i].shape.getPosition().x) ||
            !same(a[i].shape.getPosition().y, b[i].shape.getPosition().y) ||
            !same(a[i].shape.getRotation(), b[i].shape.getRotation()))
            return false;
    }
    return true;
}

double scaleFrom(Bytes& bytes)
{
    const double raw = std::fabs(bytes.next<double>());
    if (raw > 0 && std::isfinite(raw))
        return raw;
    return 1 + bytes.small(4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    Flock flock(scaleFrom(bytes));
    flock.boids.resize(1 + bytes.small(64), flock.boids.front());
    for (std::size_t i = 0; i < flock.boids.size(); ++i)
    {
        Boid& boid = flock.boids[i];
        if (i > 0 && bytes.small(4) == 0)
        {
            // On an earlier boid's point, as a click there makes it.
            const Boid& other = flock.boids[bytes.small(static_cast<std::uint8_t>(i))];
            boid.x = other.x;
            boid.y = other.y;
        }
        else
        {
            boid.x = bytes.coordinate();
            boid.y = bytes.coordinate();
        }
        if (bytes.small(2) == 0)
            boid.velocity = {bytes.coordinate(), bytes.coordinate()};
    }
    flock.setThreads(1 + bytes.small(4));
    Flock reference = flock;

    const int passes = 1 + bytes.small(8);
    for (int pass = 0; pass < passes; ++pass)
    {
        // The clock's frame times are floats of seconds, never negative.
        const float frame = std::fabs(bytes.next<float>());
        const double dt = std::isfinite(frame) ? static_cast<double>(frame) : 0.005;
        flock.update(dt);
        referenceUpdate(reference.boids, dt);
        if (!sameFlocks(flock.boids, reference.boids))
            std::abort();
        if (bytes.small(2) == 0)
        {
            const double width = 1 + bytes.next<std::uint16_t>() % 2048;
            const double height = 1 + bytes.next<std::uint16_t>() % 2048;
            flock.wrap(width, height);
            for (Boid& boid : reference.boids)
                wrapPosition(boid, width, height);
        }
        if (bytes.small(3) == 0)
        {
            const double x = bytes.coordinate();
            const double y = bytes.coordinate();
            flock.addBoidAt(x, y);
            reference.addBoidAt(x, y);
        }
    }
    return 0;
}
