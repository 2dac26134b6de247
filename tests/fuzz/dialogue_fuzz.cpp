// Any bytes on standard input: the dialogue ends, returns nothing or a finite scale larger
// than 0, and writes nothing but its own texts.

#include "app/scale_prompt.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
const std::string prompt = "Enter scale for boids (if you are unsure, use 1): ";
const std::string again = "The scale must be larger than 0.\n" + prompt;

// Whether `text` is the prompt, any number of rejections each with the prompt again, and a
// line end where the input ended first.
bool onlyItsOwnTexts(const std::string& text, bool ended)
{
    if (text.compare(0, prompt.size(), prompt) != 0)
        return false;
    std::size_t at = prompt.size();
    while (text.compare(at, again.size(), again) == 0)
        at += again.size();
    return text.substr(at) == (ended ? "\n" : "");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    const std::optional<double> scale = readScale(in, out);
    if (scale && !(*scale > 0 && std::isfinite(*scale)))
        std::abort();
    if (!onlyItsOwnTexts(out.str(), !scale))
        std::abort();
    return 0;
}
