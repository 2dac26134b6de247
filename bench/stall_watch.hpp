#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// Watches a flock's passes after a stall (one long frame) for the moment it is back at the
/// pace it had settled at. Single passes cannot tell: a pass that builds the lists can take
/// twice the others, every second or third pass, so the pace and the test are both over
/// the mean of a few passes running.
class StallWatch
{
public:
    /// Settled passes to fly before a stall, whose seconds give the pace.
    static constexpr int pacePasses = 20;
    /// The passes running whose mean is compared with the pace.
    static constexpr int backPasses = 5;
    /// How much slower than the pace those passes may be on average and count as back.
    static constexpr double backWithin = 1.25;
    /// Seconds of frames since the stall after which a flock not yet back counts as never
    /// back, unless a flight is given its own.
    static constexpr double budget = 20;

    /// The pace: the median, over `settled` (a pass's seconds each), of the mean of
    /// `backPasses` passes running.
    explicit StallWatch(const std::vector<double>& settled);

    /// Takes the next pass since the stall (the first is the stall's own) with its seconds
    /// and its frame's (the pass and what the frame spends besides it).
    void add(double passSeconds, double frameSeconds);

    /// Whether the latest `backPasses` passes took at most `backWithin` times the pace on
    /// average.
    bool back() const;

    double pace() const { return settledPace; }

    /// Passes since the stall before the first of those passes; seconds of frames before it.
    std::size_t backAt() const;
    double backAfter() const;

    /// The tables' cells for those: the seconds, or "never"; the passes, or "> " the passes
    /// flown where never back.
    std::string backText() const;
    std::string passesText() const;

    /// Passes and seconds of frames since the stall.
    std::size_t passes() const { return seconds.size(); }
    double flown() const { return framesFlown; }

    /// The slowest pass since the stall: its seconds and its index.
    double worst() const { return worstSeconds; }
    std::size_t worstAt() const { return worstIndex; }

private:
    double settledPace = 0;
    std::vector<double> seconds;
    // Seconds of frames before each pass.
    std::vector<double> flownBefore;
    double framesFlown = 0;
    double worstSeconds = 0;
    std::size_t worstIndex = 0;
};
