#include "app/press_tracker.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sf
{
void PrintTo(const Vector2i& point, std::ostream* os)
{
    *os << "(" << point.x << ", " << point.y << ")";
}
} // namespace sf

namespace
{
// One thing the frame loop tells the tracker: an event, or a frame's sample.
struct Step
{
    enum Kind
    {
        Press, // the window's press event at `at`
        Enter,
        Leave,
        Down, // a frame's sample: the button down, the cursor at `at`
        Up,   // a frame's sample: the button up
    } kind;
    sf::Vector2i at{};
};

const sf::Vector2u windowSize{850, 850};

struct PressCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<sf::Vector2i> boids; // every frame's presses, in order
    sf::Vector2u size = windowSize;
};

std::ostream& operator<<(std::ostream& os, const PressCase& c)
{
    return os << c.name << " in " << c.size.x << " x " << c.size.y;
}

class Presses : public testing::TestWithParam<PressCase>
{
};

TEST_P(Presses, EachAddsOneBoidWhereItHappened)
{
    PressTracker tracker;
    std::vector<sf::Vector2i> boids;
    int cursorReads = 0;
    for (const Step& step : GetParam().steps)
    {
        switch (step.kind)
        {
        case Step::Press:
            tracker.pressed(step.at);
            break;
        case Step::Enter:
            tracker.pointerEntered();
            break;
        case Step::Leave:
            tracker.pointerLeft();
            break;
        case Step::Down:
        case Step::Up:
        {
            const auto cursor = [&]
            {
                ++cursorReads;
                return step.at;
            };
            for (const sf::Vector2i& boid :
                 tracker.frame(step.kind == Step::Down, cursor, GetParam().size))
                boids.push_back(boid);
            break;
        }
        }
    }
    EXPECT_EQ(boids, GetParam().boids);
    // The cursor is asked for only when the button has just gone down.
    int downs = 0;
    bool held = false;
    for (const Step& step : GetParam().steps)
    {
        if (step.kind == Step::Down && !held)
            ++downs;
        if (step.kind == Step::Down || step.kind == Step::Up)
            held = step.kind == Step::Down;
    }
    EXPECT_EQ(cursorReads, downs);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Rule, Presses,
    testing::Values(
        // In the window: the event counts, at its position, and the sample does not.
        PressCase{"TapWithinOneFrame", {{S::Enter}, {S::Press, {10, 20}}, {S::Up}}, {{10, 20}}},
        PressCase{"TwoTapsWithinOneFrame",
                  {{S::Enter}, {S::Press, {10, 20}}, {S::Press, {30, 40}}, {S::Up}},
                  {{10, 20}, {30, 40}}},
        PressCase{"HeldForFrames",
                  {{S::Enter},
                   {S::Press, {10, 20}},
                   {S::Down, {10, 20}},
                   {S::Down, {60, 70}},
                   {S::Up},
                   {S::Up}},
                  {{10, 20}}},
        PressCase{"SampledBeforeItsEventArrives",
                  {{S::Enter}, {S::Down, {10, 20}}, {S::Press, {10, 20}}, {S::Down, {10, 20}}},
                  {{10, 20}}},
        PressCase{"OnTheLastPixel", {{S::Enter}, {S::Down, {849, 849}}, {S::Up}}, {}},
        // Not received by the window: the sample counts, once a press, at the cursor.
        PressCase{"RightOfTheWindow",
                  {{S::Down, {900, 300}}, {S::Down, {900, 360}}, {S::Up}, {S::Down, {950, 10}}},
                  {{900, 300}, {950, 10}}},
        PressCase{"AboveAndLeftOfTheWindow", {{S::Down, {-5, -30}}}, {{-5, -30}}},
        PressCase{"OnTheEdgeBeyondTheLastPixel",
                  {{S::Enter}, {S::Down, {850, 10}}, {S::Up}, {S::Down, {10, 850}}},
                  {{850, 10}, {10, 850}}},
        PressCase{"OverAnotherWindowOverThisOne",
                  {{S::Enter}, {S::Leave}, {S::Down, {100, 100}}, {S::Up}},
                  {{100, 100}}},
        // The pointer comes in from outside and clicks within a frame: the sample sees the
        // press before the entry's and the press's events arrive.
        PressCase{"EnteredAndPressedWithinOneFrame",
                  {{S::Leave}, {S::Down, {300, 360}}, {S::Enter}, {S::Press, {300, 360}}, {S::Up}},
                  {{300, 360}}},
        PressCase{"CoveredThenPressedInTheWindow",
                  {{S::Enter},
                   {S::Leave},
                   {S::Down, {100, 100}},
                   {S::Up},
                   {S::Enter},
                   {S::Press, {200, 200}},
                   {S::Up}},
                  {{100, 100}, {200, 200}}},
        PressCase{"OutsideThenInside",
                  {{S::Down, {900, 300}},
                   {S::Up},
                   {S::Enter},
                   {S::Press, {400, 400}},
                   {S::Down, {400, 400}}},
                  {{900, 300}, {400, 400}}},
        // A window resized away from square: each side bounds its own axis.
        PressCase{"BelowAWideWindow",
                  {{S::Enter}, {S::Down, {600, 700}}, {S::Up}, {S::Down, {100, 500}}},
                  {{600, 700}, {100, 500}},
                  {1200, 500}},
        PressCase{"RightOfATallWindow",
                  {{S::Enter}, {S::Down, {600, 100}}, {S::Up}, {S::Down, {400, 800}}},
                  {{600, 100}, {400, 800}},
                  {400, 900}},
        PressCase{"FarAlongAWideWindow",
                  {{S::Enter}, {S::Press, {1000, 400}}, {S::Down, {1000, 400}}},
                  {{1000, 400}},
                  {1200, 500}},
        PressCase{"FarDownATallWindow",
                  {{S::Enter}, {S::Press, {300, 800}}, {S::Down, {300, 800}}},
                  {{300, 800}},
                  {400, 900}}),
    [](const testing::TestParamInfo<PressCase>& test) { return std::string(test.param.name); });
} // namespace
