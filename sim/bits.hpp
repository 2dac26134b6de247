#pragma once

#include <cstddef>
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

/// Calls take(i) for every set bit i of the bitmap words[0 .. count), in ascending order,
/// and clears the words: how a bitmap of found boids is read back in index order.
template <typename Take> void takeSetBits(std::uint64_t* words, std::size_t count, Take take)
{
    for (std::size_t word = 0; word < count; ++word)
    {
        for (std::uint64_t bits = words[word]; bits != 0; bits &= bits - 1)
            take(static_cast<std::uint32_t>(word * 64 +
                                            static_cast<std::size_t>(countTrailingZeros(bits))));
        words[word] = 0;
    }
}
