#pragma once

// The four-lane vector operations of the engine's baseline paths, written with the SSE2
// intrinsics. On x86-64 they are the processor's own; elsewhere (ARM64) SIMD Everywhere
// implements each one with the same result, lane for lane, on the processor's vectors
// (NEON): max and min keep x86's rule of returning the second operand when either is
// NaN, which the node test relies on, so SIMDe must never take the faster NEON forms
// that differ there.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_NO_FAST_NANS
#include <simde/x86/sse2.h>
#endif
