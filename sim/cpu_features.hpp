#pragma once

// The AVX2 paths: x86-64 with GCC or Clang, which can compile one function for AVX2 alone
// and ask the CPU whether it has it. On Windows GCC cannot align the stack to the 32 bytes
// that spilled AVX registers need, and its aligned moves of them would fault: there the
// paths are built only where the build has the assembler make every vector move an
// unaligned one (BOIDS_UNALIGNED_VECTOR_MOVES, sim/CMakeLists.txt), which moves the same
// bytes. Every AVX2 path computes the same bits as the plain code beside it: the same IEEE
// operations, never a fused multiply-add.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) &&                            \
    (!defined(_WIN32) || defined(BOIDS_UNALIGNED_VECTOR_MOVES))
#define BOIDS_X86_AVX2 1
#else
#define BOIDS_X86_AVX2 0
#endif

/// Whether the AVX2 paths run here: built in, and the CPU has AVX2. Asked once.
inline bool cpuHasAvx2()
{
#if BOIDS_X86_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}
