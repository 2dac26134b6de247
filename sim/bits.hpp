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

/// Writes the index of every set bit of words[0 .. count) to `out`, in ascending order, and
/// clears the words: how many. The same as takeSetBits, but a word's first indices are
/// written without a branch per bit, whose outcome no predictor guesses where bits are set
/// at random; a few are written past the last one, so `out` needs room for 64 * count.
inline std::size_t writeSetBits(std::uint64_t* words, std::size_t count, std::uint32_t* out)
{
    constexpr int unrolled = 8;
    // Makes the trailing-zero count of a word with no bits left defined (63).
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    std::size_t taken = 0;
    for (std::size_t word = 0; word < count; ++word)
    {
        std::uint64_t bits = words[word];
        if (bits == 0)
            continue;
        words[word] = 0;
        const auto base = static_cast<std::uint32_t>(word * 64);
        std::uint32_t* const at = out + taken;
        std::size_t set = 0;
        for (int k = 0; k < unrolled; ++k)
        {
            at[k] = base + static_cast<std::uint32_t>(countTrailingZeros(bits | top));
            set += bits != 0 ? 1 : 0;
            bits &= bits - 1;
        }
        for (; bits != 0; bits &= bits - 1)
            at[set++] = base + static_cast<std::uint32_t>(countTrailingZeros(bits));
        taken += set;
    }
    return taken;
}
