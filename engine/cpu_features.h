#pragma once

// The instruction sets the engine's wider code paths use, chosen at run time: the
// build itself targets the portable x86-64 baseline.
//
// QUILVANE_X86_DISPATCH is 1 where the compiler can build a function for an instruction
// set the build does not target (GCC and Clang on x86-64); the QUILVANE_TARGET_* markers
// do that, and cpu_features() says which of them the processor runs. Elsewhere only the
// baseline paths exist and the markers are empty.
#if defined(__GNUC__) && defined(__x86_64__)
#define QUILVANE_X86_DISPATCH 1
#define QUILVANE_TARGET_AVX2 __attribute__((target("avx2")))
#define QUILVANE_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define QUILVANE_TARGET_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl")))
#else
#define QUILVANE_X86_DISPATCH 0
#define QUILVANE_TARGET_AVX2
#define QUILVANE_TARGET_AVX2_FMA
#define QUILVANE_TARGET_AVX512
#endif

// Forces a helper into its caller, so that it is compiled for the caller's instruction
// set and its arguments stay in registers.
#if defined(__GNUC__)
#define QUILVANE_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define QUILVANE_ALWAYS_INLINE inline
#endif

namespace quilvane {

// What the processor runs, asked once per process: the answer never changes while it
// runs. Each flag also means the operating system saves the registers involved.
struct CpuFeatures {
    bool avx2 = false;
    bool fma = false;
    bool avx512f = false;
    bool avx512vl = false;
};
const CpuFeatures& cpu_features();

}  // namespace quilvane
