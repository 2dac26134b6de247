#include "app/scale_prompt.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
const std::string prompt = "Enter scale for boids (if you are unsure, use 1): ";
const std::string again = "The scale must be larger than 0.\n" + prompt;

struct DialogueCase
{
    const char* input;
    std::optional<double> expected;
    int rejections;
};

std::ostream& operator<<(std::ostream& os, const DialogueCase& c)
{
    return os << "input \"" << c.input << "\"";
}

class Dialogue : public testing::TestWithParam<DialogueCase>
{
};

TEST_P(Dialogue, AsksUntilPositive)
{
    const DialogueCase& c = GetParam();
    std::istringstream in(c.input);
    std::ostringstream out;
    const std::optional<double> scale = readScale(in, out);

    std::string expectedOutput = prompt;
    for (int i = 0; i < c.rejections; ++i)
        expectedOutput += again;
    if (!c.expected)
        expectedOutput += "\n";
    EXPECT_EQ(scale, c.expected);
    EXPECT_EQ(out.str(), expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Dialogue,
    testing::Values(DialogueCase{"1\n", 1.0, 0}, DialogueCase{"2\n", 2.0, 0},
                    DialogueCase{"0\n-3\n0.5\n", 0.5, 2}, DialogueCase{"1e-3", 1e-3, 0},
                    DialogueCase{"  7", 7.0, 0},
                    // One number is read at a time, wherever the line ends.
                    DialogueCase{"0 0.25\n", 0.25, 1}, DialogueCase{"3 junk\n", 3.0, 0},
                    // Not a finite number: the whole line is rejected once.
                    DialogueCase{"abc\n1\n", 1.0, 1}, DialogueCase{"abc def 5\n2\n", 2.0, 1},
                    DialogueCase{"nan\n1\n", 1.0, 1}, DialogueCase{"inf\n1\n", 1.0, 1},
                    DialogueCase{"-inf\n1\n", 1.0, 1}, DialogueCase{"1e999\n1\n", 1.0, 1},
                    DialogueCase{"-1e999\n4\n", 4.0, 1}, DialogueCase{"1e-999\n4\n", 4.0, 1},
                    // Read alike with every standard library: a number is the longest
                    // run of sign, digits, point and exponent; no hexadecimal, no
                    // infinity; subnormal numbers are numbers.
                    DialogueCase{"0x10\n1\n", 1.0, 2}, DialogueCase{"3abc\n", 3.0, 0},
                    DialogueCase{"0.5e-1x\n", 0.05, 0},
                    DialogueCase{"4.9e-324\n", 4.9406564584124654e-324, 0},
                    DialogueCase{"1e\n2\n", 2.0, 1}, DialogueCase{"+-7\n.5\n", 0.5, 1},
                    DialogueCase{"00012.50\n", 12.5, 0},
                    // The end of input stops the dialogue instead of looping.
                    DialogueCase{"", std::nullopt, 0}, DialogueCase{"   \n\n", std::nullopt, 0},
                    DialogueCase{"0", std::nullopt, 1}, DialogueCase{"abc", std::nullopt, 1},
                    DialogueCase{"-2\nxyz\n", std::nullopt, 2},
                    DialogueCase{"1e", std::nullopt, 0}));
} // namespace
