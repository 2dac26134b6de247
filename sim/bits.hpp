#pragma once

#include <cstdint>

#if __has_include(<bit>)
#include <bit>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

/// The index of the lowest set bit of a non-zero word.
inline int countTrailingZeros(std::uint64_t bits)
{
#if defined(__cpp_lib_bitops)
    return std::countr_zero(bits);
#elif defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(bits);
#else
    unsigned long index = 0;
    _BitScanForward64(&index, bits);
    return static_cast<int>(index);
#endif
}
