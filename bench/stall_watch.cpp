#include "bench/stall_watch.hpp"

#include "bench/median.hpp"

#include <cstdio>
#include <string>

namespace
{

double meanOfLast(const std::vector<double>& values, std::size_t end)
{
    double sum = 0;
    for (std::size_t i = end - StallWatch::backPasses; i < end; ++i)
        sum += values[i];
    return sum / StallWatch::backPasses;
}

} // namespace

StallWatch::StallWatch(const std::vector<double>& settled)
{
    std::vector<double> means;
    for (std::size_t end = backPasses; end <= settled.size(); ++end)
        means.push_back(meanOfLast(settled, end));
    if (means.empty())
        return;
    settledPace = median(means);
}

void StallWatch::add(double passSeconds, double frameSeconds)
{
    if (seconds.empty() || passSeconds > worstSeconds)
    {
        worstSeconds = passSeconds;
        worstIndex = seconds.size();
    }
    seconds.push_back(passSeconds);
    flownBefore.push_back(framesFlown);
    framesFlown += frameSeconds;
}

bool StallWatch::back() const
{
    return seconds.size() >= backPasses &&
           meanOfLast(seconds, seconds.size()) <= backWithin * settledPace;
}

std::size_t StallWatch::backAt() const
{
    return seconds.size() >= backPasses ? seconds.size() - backPasses : 0;
}

double StallWatch::backAfter() const
{
    return flownBefore.empty() ? 0 : flownBefore[backAt()];
}

std::string StallWatch::backText() const
{
    if (!back())
        return "never";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", backAfter());
    return text;
}

std::string StallWatch::passesText() const
{
    return back() ? std::to_string(backAt()) : "> " + std::to_string(passes());
}
