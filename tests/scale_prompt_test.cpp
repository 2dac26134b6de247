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
    // Escaped, so that a carriage return does not hide the rest of the line.
    os << "input \"";
    for (const char* p = c.input; *p != '\0'; ++p)
    {
        switch (*p)
        {
        case '\n':
            os << "\\n";
            break;
        case '\r':
            os << "\\r";
            break;
        case '\t':
            os << "\\t";
            break;
        case '\v':
            os << "\\v";
            break;
        case '\f':
            os << "\\f";
            break;
        default:
            os << *p;
        }
    }
    return os << "\"";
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
                    // A second point ends the number.
                    DialogueCase{"1.5.5\n", 1.5, 0}, DialogueCase{"2..5\n", 2.0, 0},
                    DialogueCase{".5.5\n", 0.5, 0}, DialogueCase{"0.\n.25\n", 0.25, 1},
                    // Every white space of the "C" locale separates, the carriage return
                    // of a CRLF line end too.
                    DialogueCase{"2\r\n", 2.0, 0}, DialogueCase{"0\r\n2\r\n", 2.0, 1},
                    DialogueCase{"\r\n\r\n3\r\n", 3.0, 0}, DialogueCase{"abc\r\n1\r\n", 1.0, 1},
                    DialogueCase{"\r\n", std::nullopt, 0}, DialogueCase{"\t\v\f 5\n", 5.0, 0},
                    DialogueCase{"0\t\v\f6", 6.0, 1},
                    // The end of input stops the dialogue instead of looping.
                    DialogueCase{"", std::nullopt, 0}, DialogueCase{"   \n\n", std::nullopt, 0},
                    DialogueCase{"0", std::nullopt, 1}, DialogueCase{"abc", std::nullopt, 1},
                    DialogueCase{"-2\nxyz\n", std::nullopt, 2},
                    DialogueCase{"1e", std::nullopt, 0}));
} // namespace

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <streambuf>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace
{

// The decimal digits of 5^n, so that 5^n * 10^-n = 2^-n is written exactly.
std::string powerOfFive(int n)
{
    std::vector<int> digits{1}; // least significant first
    for (int k = 0; k < n; ++k)
    {
        int carry = 0;
        for (int& d : digits)
        {
            const int product = d * 5 + carry;
            d = product % 10;
            carry = product / 10;
        }
        if (carry > 0)
            digits.push_back(carry);
    }
    std::string text;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d)
        text += static_cast<char>('0' + *d);
    return text;
}

// 2^-n written out: "0." then the zeros and the digits of 5^n.
std::string exactPowerOfHalf(int n)
{
    const std::string five = powerOfFive(n);
    return "0." + std::string(static_cast<std::size_t>(n) - five.size(), '0') + five;
}

struct LongCase
{
    const char* name;
    std::string text;
    double scale; // what the dialogue takes; 2 where the text is no scale and "2" follows
};

// Numbers far longer than any double needs, read as the whole text reads: the value strtod
// gives it, where that is finite and larger than 0. The values are written out, and glibc's
// strtod on the whole text confirms them; MinGW's cannot read such texts (it gives inf or
// 0 where a long run of digits and an exponent cancel, and takes minutes over them).
TEST(Dialogue, ReadsLongNumbersAsTheirWholeText)
{
    const std::string million(1000000, '7');
    // Halfway between 0 and the least subnormal double: it rounds to 0, and anything
    // above it, however far down, rounds up.
    const std::string halfway = exactPowerOfHalf(1075);
    const LongCase cases[] = {
        {"MillionDigits", million + "e-999990", 7777777777.7777777777777777},
        {"MillionDigitsAfterThePoint", "0." + million, 0.77777777777777777777777777},
        {"LeadingZeros", std::string(1000000, '0') + "2.5", 2.5},
        {"ZerosAfterThePoint", "0." + std::string(1000000, '0') + "3e1000010", 3e9},
        {"ManyExponentDigits", "5e" + std::string(1000000, '0') + "1", 50},
        {"HalfwayAndABitAbove", halfway + std::string(1000000, '0') + "1", 4.9406564584124654e-324},
        {"HalfwayAndZeros", halfway + std::string(1000000, '0'), 2},
        {"JustBelowTwo", "1." + std::string(1000000, '9'), 2},
        {"Overflows", million, 2},
        {"Underflows", "0." + std::string(1000000, '0') + "1", 2},
    };
    for (const LongCase& c : cases)
    {
#ifndef _WIN32
        const double whole = std::strtod(c.text.c_str(), nullptr);
        const bool taken = whole > 0 && !std::isinf(whole);
        EXPECT_EQ(taken ? whole : 2.0, c.scale) << c.name << ": whole text reads " << whole;
#endif
        std::istringstream in(c.text + "\n2\n");
        std::ostringstream out;
        EXPECT_EQ(readScale(in, out), c.scale) << c.name;
    }
}

// Endless digits from a stream that makes them as it goes, 64 Mi of them.
class Digits : public std::streambuf
{
public:
    explicit Digits(std::size_t count) : left(count) { setg(block, block, block); }

protected:
    int_type underflow() override
    {
        if (left == 0)
            return traits_type::eof();
        const std::size_t count = std::min(left, sizeof block);
        std::fill(block, block + count, '1');
        left -= count;
        setg(block, block, block + count);
        return traits_type::to_int_type(block[0]);
    }

private:
    char block[4096];
    std::size_t left;
};

long peakKilobytes()
{
#if defined(__linux__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

TEST(Dialogue, ReadsANumberThatNeverEndsInBoundedMemory)
{
    Digits digits(std::size_t{64} << 20);
    std::istream in(&digits);
    std::ostringstream out;
    const long before = peakKilobytes();
    // Too large a number to be a scale, and then the input ends.
    EXPECT_EQ(readScale(in, out), std::nullopt);
    EXPECT_LT(peakKilobytes() - before, 8 * 1024) << "kilobytes more at the peak";
}

} // namespace
