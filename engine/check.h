#pragma once

#include <cstdio>
#include <cstdlib>

// Invariants the engine's code relies on, as checks rather than comments:
// - CHECK(condition) is always on. For what is checked once per scene, run or tile, where
//   its cost does not show.
// - DCHECK(condition) is on in debug builds and in the sanitizer builds (QUILVANE_DCHECKS)
//   and compiles to nothing otherwise: for the per-ray and per-sample paths, whose
//   Release code stays as it is. Its condition is still compiled, never evaluated.
// A failed check names the condition and its place and aborts: past it the engine would
// compute a wrong image or read outside its buffers, and no caller could recover.

namespace quilvane::check_detail {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quilvane::check_detail

#define CHECK(condition)                \
    ((condition) ? static_cast<void>(0) \
                 : ::quilvane::check_detail::fail(#condition, __FILE__, __LINE__))

#if !defined(NDEBUG) || defined(QUILVANE_DCHECKS)
#define DCHECK(condition) CHECK(condition)
#else
#define DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif
