#pragma once

#include <cstdio>
#include <cstdlib>
#include <type_traits>

// Invariants the engine's code relies on, as checks rather than comments:
// - CHECK(condition) is always on. For what is checked once per scene, run or tile, where
//   its cost does not show.
// - DCHECK(condition) is on in debug builds and in the sanitizer builds (QUILVANE_DCHECKS)
//   and compiles to nothing otherwise: for the per-ray and per-sample paths, whose
//   Release code stays as it is. Its condition is still compiled, never evaluated.
// - CHECK_EQ(a, b), CHECK_NE, CHECK_LT, CHECK_LE, CHECK_GT, CHECK_GE and their DCHECK_
//   forms compare two numbers, each evaluated once, and print both when the check fails.
// A failed check names the condition and its place and aborts: past it the engine would
// compute a wrong image or read outside its buffers, and no caller could recover.

namespace quilvane::check_detail {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

template <class T>
void print_value(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        print_value(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        std::fputs(value ? "true" : "false", stderr);
    } else if constexpr (std::is_floating_point_v<T>) {
        std::fprintf(stderr, "%.17g", static_cast<double>(value));
    } else if constexpr (std::is_signed_v<T>) {
        std::fprintf(stderr, "%lld", static_cast<long long>(value));
    } else {
        static_assert(std::is_unsigned_v<T>, "comparison checks print numbers only");
        std::fprintf(stderr, "%llu", static_cast<unsigned long long>(value));
    }
}

template <class A, class B>
[[noreturn]] void fail_comparison(const char* comparison, const A& a, const B& b, const char* file,
                                  int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s (", file, line, comparison);
    print_value(a);
    std::fputs(" vs. ", stderr);
    print_value(b);
    std::fputs(")\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quilvane::check_detail

#define CHECK(condition)                \
    ((condition) ? static_cast<void>(0) \
                 : ::quilvane::check_detail::fail(#condition, __FILE__, __LINE__))

// Evaluates a and b once each, then compares them as written.
#define QUILVANE_CHECK_OP(a, op, b)                                                        \
    [&](const auto& check_a, const auto& check_b) {                                        \
        if (!(check_a op check_b)) {                                                       \
            ::quilvane::check_detail::fail_comparison(#a " " #op " " #b, check_a, check_b, \
                                                      __FILE__, __LINE__);                 \
        }                                                                                  \
    }((a), (b))

#define CHECK_EQ(a, b) QUILVANE_CHECK_OP(a, ==, b)
#define CHECK_NE(a, b) QUILVANE_CHECK_OP(a, !=, b)
#define CHECK_LT(a, b) QUILVANE_CHECK_OP(a, <, b)
#define CHECK_LE(a, b) QUILVANE_CHECK_OP(a, <=, b)
#define CHECK_GT(a, b) QUILVANE_CHECK_OP(a, >, b)
#define CHECK_GE(a, b) QUILVANE_CHECK_OP(a, >=, b)

#if !defined(NDEBUG) || defined(QUILVANE_DCHECKS)
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)
#else
#define DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#define DCHECK_EQ(a, b) static_cast<void>(sizeof((a) == (b)))
#define DCHECK_NE(a, b) static_cast<void>(sizeof((a) != (b)))
#define DCHECK_LT(a, b) static_cast<void>(sizeof((a) < (b)))
#define DCHECK_LE(a, b) static_cast<void>(sizeof((a) <= (b)))
#define DCHECK_GT(a, b) static_cast<void>(sizeof((a) > (b)))
#define DCHECK_GE(a, b) static_cast<void>(sizeof((a) >= (b)))
#endif
