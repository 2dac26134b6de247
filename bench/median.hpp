#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

/// The middle of `values`, the upper of the two middle ones for an even count; 0 for none.
/// One slow pass or turn among many, as a busy machine gives, does not move it.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
