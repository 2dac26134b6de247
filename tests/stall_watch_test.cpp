#include "bench/stall_watch.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// What the benchmarks' frames spend besides the pass.
constexpr double drawing = 0.010;

std::vector<double> repeated(std::vector<double> pattern, std::size_t count)
{
    std::vector<double> values;
    while (values.size() < count)
        values.push_back(pattern[values.size() % pattern.size()]);
    return values;
}

struct StallCase
{
    const char* name;
    std::vector<double> settled; // ms per pass before the stall
    std::vector<double> after;   // ms per pass from the stall's own on
    double pace;                 // ms
    bool back;
    std::size_t backAt; // passes before the first of the passes that are back
    double backAfter;   // seconds of frames before it
    double worst;       // ms
    std::size_t worstAt;
};

std::ostream& operator<<(std::ostream& os, const StallCase& c)
{
    return os << c.name;
}

class StallWatchFlight : public testing::TestWithParam<StallCase>
{
};

// Fed the passes one by one, as the benchmarks fly them, until back or out of passes.
TEST_P(StallWatchFlight, TellsWhenTheFlockIsBackAtItsPace)
{
    const StallCase& c = GetParam();
    std::vector<double> settled;
    for (const double ms : c.settled)
        settled.push_back(ms / 1e3);
    StallWatch watch(settled);
    EXPECT_DOUBLE_EQ(watch.pace() * 1e3, c.pace);
    std::size_t fed = 0;
    for (; fed < c.after.size() && !watch.back(); ++fed)
        watch.add(c.after[fed] / 1e3, c.after[fed] / 1e3 + drawing);
    ASSERT_EQ(watch.back(), c.back)
        << "after " << fed << " passes at a pace of " << watch.pace() * 1e3 << " ms";
    EXPECT_EQ(watch.passes(), fed);
    if (c.back)
    {
        EXPECT_EQ(watch.backAt(), c.backAt);
        EXPECT_EQ(watch.passes(), c.backAt + StallWatch::backPasses)
            << "the watch must tell as soon as the passes are back";
        EXPECT_NEAR(watch.backAfter(), c.backAfter, 1e-12);
    }
    EXPECT_DOUBLE_EQ(watch.worst() * 1e3, c.worst);
    EXPECT_EQ(watch.worstAt(), c.worstAt);
}

INSTANTIATE_TEST_SUITE_P(
    Flights, StallWatchFlight,
    testing::Values(
        // Passes that build the lists take twice the others: no single pass after the stall
        // would be within 1.25 times the median pass, but five running are.
        StallCase{"ListBuildsEveryOtherPass",
                  repeated({10, 20}, 20),
                  {100, 60, 10, 20, 10, 20, 10, 20},
                  16,
                  true,
                  2,
                  0.110 + 0.070,
                  100,
                  0},
        StallCase{"BackAtOnce", repeated({10}, 20), repeated({10}, 8), 10, true, 0, 0, 10, 0},
        // One slow pass holds the flock back until it has left the five.
        StallCase{"OneSlowPassAfterTheStall",
                  repeated({10}, 20),
                  {10, 10, 10, 10, 60, 10, 10, 10, 10, 10, 10},
                  10,
                  true,
                  5,
                  4 * 0.020 + 0.070,
                  60,
                  4},
        StallCase{"JustWithinThePace", repeated({10}, 20), repeated({12.4}, 8), 10, true, 0, 0,
                  12.4, 0},
        StallCase{"JustPastThePace", repeated({10}, 20), repeated({12.6}, 30), 10, false, 0, 0,
                  12.6, 0},
        StallCase{"Trapped",
                  repeated({10}, 20),
                  {900, 1200, 1500, 1800, 2100, 2400},
                  10,
                  false,
                  0,
                  0,
                  2400,
                  5},
        // One slow settled pass moves the median of the means not at all, where a mean over
        // the settled passes would take 34.5 ms as the pace and count 30 ms passes as back.
        StallCase{"OneSlowSettledPass",
                  {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 500, 10, 10, 10, 10, 10, 10, 10, 10, 10},
                  repeated({30}, 30),
                  10,
                  false,
                  0,
                  0,
                  30,
                  0}),
    [](const testing::TestParamInfo<StallCase>& param) { return std::string(param.param.name); });

} // namespace
