#include "app/scale_prompt.hpp"

#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

namespace
{
const char* const prompt = "Enter scale for boids (if you are unsure, use 1): ";
const char* const notPositive = "The scale must be larger than 0.";
} // namespace

std::optional<double> readScale(std::istream& in, std::ostream& out)
{
    out << prompt << std::flush;
    for (;;)
    {
        double value = 0;
        if (in >> value)
        {
            if (value > 0 && std::isfinite(value))
                return value;
        }
        else
        {
            // A failed read leaves the stream failed for good: at the end of input there
            // is nothing more to ask; otherwise the rest of the line is dropped, so that
            // one bad line costs one message.
            if (in.eof() || in.bad())
            {
                out << '\n' << std::flush;
                return std::nullopt;
            }
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        out << notPositive << '\n' << prompt << std::flush;
    }
}
