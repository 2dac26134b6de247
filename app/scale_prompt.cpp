#include "app/scale_prompt.hpp"

#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

namespace
{
const char* const prompt = "Enter scale for boids (if you are unsure, use 1): ";
const char* const notPositive = "The scale must be larger than 0.";

/// What one read of a number found.
struct Reading
{
    enum Kind
    {
        Number,   // a number, in `value`
        Rejected, // something that is not a number, and the line goes on
        Ended,    // the input ended first
    } kind;
    double value;
};

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

/// A number's text as it is read, in bounded memory: its significant digits, the first
/// `kept` of them as they stand and the rest only as whether any is not zero (which is all
/// that correct rounding needs of them: a double's halfway points have at most 767
/// significant digits), and the power of ten they stand at. Leading zeros cost nothing.
class NumberText
{
public:
    static constexpr std::size_t kept = 800;

    void sign(char c) { negative = c == '-'; }

    /// A digit before the point, or after it.
    void digit(char c, bool afterPoint)
    {
        mantissaDigits = true;
        if (significant.empty() && c == '0')
        {
            // Zeros after the point before the first significant digit move it down.
            if (afterPoint)
                tenPower = saturated(tenPower - 1);
            return;
        }
        if (!afterPoint)
            tenPower = saturated(tenPower + 1);
        if (significant.size() < kept)
            significant += c;
        else
            rest = rest || c != '0';
    }

    void exponentSign(char c) { exponentNegative = c == '-'; }

    void exponentDigit(char c)
    {
        exponentDigits = true;
        exponent = saturated(exponent * 10 + (c - '0'));
    }

    /// Whether strtod takes the whole text: digits, and digits after an exponent mark.
    bool whole(bool exponentMark) const
    {
        return mantissaDigits && (!exponentMark || exponentDigits);
    }

    /// The value, as strtod reads the whole text.
    double value() const
    {
        // 0.DDD...e(P): the same number, with the dropped digits' sticky one.
        std::string text = negative ? "-0." : "0.";
        text += significant.empty() ? "0" : significant;
        if (rest)
            text += '1';
        const long long power = saturated(tenPower + (exponentNegative ? -exponent : exponent));
        text += 'e' + std::to_string(power);
        return std::strtod(text.c_str(), nullptr);
    }

private:
    // Far beyond any double's exponent, and far from overflowing a long long.
    static long long saturated(long long value)
    {
        constexpr long long bound = 1000000000000LL;
        return value > bound ? bound : value < -bound ? -bound : value;
    }

    bool negative = false;
    bool mantissaDigits = false;
    std::string significant;
    bool rest = false;
    long long tenPower = 0;
    bool exponentNegative = false;
    bool exponentDigits = false;
    long long exponent = 0;
};

/// Reads one number as GCC's standard library reads a double from a stream in the "C"
/// locale, and so the same on every library: white space skipped; then the longest run of
/// an optional sign, digits with at most one point, and an exponent (e or E, an optional
/// sign, digits) only after a digit; that run converted as strtod converts it, and rejected
/// if strtod would not take all of it or overflows. Other libraries read hexadecimal
/// numbers and infinities, take less or more of "3abc" or "0.5e-1x", or reject subnormal
/// numbers. The run is not kept: a number of any length costs the same memory.
Reading readNumber(std::istream& in)
{
    constexpr int end = std::char_traits<char>::eof();
    int c = in.peek();
    while (c != end && isSpace(c))
    {
        in.get();
        c = in.peek();
    }
    if (c == end)
        return {Reading::Ended, 0};

    NumberText number;
    if (c == '+' || c == '-')
    {
        number.sign(static_cast<char>(in.get()));
        c = in.peek();
    }
    bool digits = false;
    bool point = false;
    bool exponent = false;
    while (c != end)
    {
        if (isDigit(c) && exponent)
            number.exponentDigit(static_cast<char>(c));
        else if (isDigit(c))
        {
            digits = true;
            number.digit(static_cast<char>(c), point);
        }
        else if (c == '.' && !point && !exponent)
            point = true;
        else if ((c == 'e' || c == 'E') && !exponent && digits)
        {
            exponent = true;
            in.get();
            c = in.peek();
            if (c == '+' || c == '-')
            {
                number.exponentSign(static_cast<char>(in.get()));
                c = in.peek();
            }
            continue;
        }
        else
            break;
        in.get();
        c = in.peek();
    }

    if (number.whole(exponent))
    {
        const double value = number.value();
        if (!std::isinf(value))
            return {Reading::Number, value};
    }
    return {c == end ? Reading::Ended : Reading::Rejected, 0};
}
} // namespace

std::optional<double> readScale(std::istream& in, std::ostream& out)
{
    out << prompt << std::flush;
    for (;;)
    {
        const Reading reading = readNumber(in);
        if (reading.kind == Reading::Number && reading.value > 0)
            return reading.value;
        if (reading.kind == Reading::Ended)
        {
            out << '\n' << std::flush;
            return std::nullopt;
        }
        // A reply that is not a number costs its whole line, so that one bad line costs
        // one message.
        if (reading.kind == Reading::Rejected)
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        out << notPositive << '\n' << prompt << std::flush;
    }
}
