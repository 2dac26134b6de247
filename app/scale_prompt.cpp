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

/// Reads one number as GCC's standard library reads a double from a stream in the "C"
/// locale, and so the same on every library: white space skipped; then the longest run of
/// an optional sign, digits with at most one point, and an exponent (e or E, an optional
/// sign, digits) only after a digit; that run converted by strtod, and rejected if strtod
/// does not take all of it or overflows. Other libraries read hexadecimal numbers and
/// infinities, take less or more of "3abc" or "0.5e-1x", or reject subnormal numbers.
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

    std::string run;
    if (c == '+' || c == '-')
    {
        run += static_cast<char>(in.get());
        c = in.peek();
    }
    bool digits = false;
    bool point = false;
    bool exponent = false;
    while (c != end)
    {
        if (isDigit(c))
            digits = true;
        else if (c == '.' && !point && !exponent)
            point = true;
        else if ((c == 'e' || c == 'E') && !exponent && digits)
        {
            exponent = true;
            run += 'e';
            in.get();
            c = in.peek();
            if (c == '+' || c == '-')
            {
                run += static_cast<char>(in.get());
                c = in.peek();
            }
            continue;
        }
        else
            break;
        run += static_cast<char>(in.get());
        c = in.peek();
    }

    // strtod sees only what the run above allows, which it reads the same everywhere.
    char* rest = nullptr;
    const double value = std::strtod(run.c_str(), &rest);
    const bool whole = !run.empty() && rest == run.c_str() + run.size();
    if (whole && !std::isinf(value))
        return {Reading::Number, value};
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
