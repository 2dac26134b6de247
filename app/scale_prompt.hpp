#pragma once

#include <iosfwd>
#include <optional>

/// The console dialogue for the scale: writes the prompt to `out` and reads one number
/// at a time from `in` until one is larger than 0, repeating the error and the prompt
/// after each rejected answer. A reply that is not a finite number is rejected with its
/// whole line. Numbers are read the same way with every standard library. Returns nothing
/// if `in` ends first.
std::optional<double> readScale(std::istream& in, std::ostream& out);
