// The correctly rounded fifth power that replaces the C library's pow.

#include "engine/scene/exact_pow.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace quilvane {
namespace {

// Every 11-bit significand: x^5 has at most 55 bits, so 64-bit integers give the
// exact value and its rounding to 53 bits, ties to even, independently.
TEST(Pow5CorrectlyRounded, MatchesExactIntegerRoundingForEveryElevenBitSignificand) {
    for (std::uint64_t m = 1024; m < 2048; ++m) {
        const std::uint64_t exact = m * m * m * m * m;
        const int drop = std::max(0, 64 - std::countl_zero(exact) - 53);
        std::uint64_t kept = exact >> drop;
        if (drop > 0) {
            const std::uint64_t rest = exact & ((std::uint64_t{1} << drop) - 1);
            const std::uint64_t half = std::uint64_t{1} << (drop - 1);
            if (rest > half || (rest == half && (kept & 1u) != 0)) {
                ++kept;
            }
        }
        for (const int j : {0, 7, 30}) {
            const double x = std::ldexp(static_cast<double>(m), -11 - j);
            const double expected = std::ldexp(static_cast<double>(kept), drop - 55 - 5 * j);
            ASSERT_EQ(pow5_correctly_rounded(x), expected) << "m=" << m << " j=" << j;
            ASSERT_EQ(pow5_exact(x), expected) << "m=" << m << " j=" << j;
        }
    }
}

// x^5 from double-double products (Dekker's exact product, no fused operations): a
// second method, right except within about 2^-100 of a rounding midpoint.
double pow5_double_double(double x) {
    struct Dd {
        double hi, lo;
    };
    const auto split = [](double a, double& hi, double& lo) {
        const double c = 134217729.0 * a;
        hi = c - (c - a);
        lo = a - hi;
    };
    const auto mul = [&](Dd a, Dd b) {
        double ah, al, bh, bl;
        split(a.hi, ah, al);
        split(b.hi, bh, bl);
        const double p = a.hi * b.hi;
        double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
        err += a.hi * b.lo + a.lo * b.hi;
        const double hi = p + err;
        return Dd{hi, err - (hi - p)};
    };
    const Dd x1{x, 0.0};
    const Dd x2 = mul(x1, x1);
    const Dd x4 = mul(x2, x2);
    const Dd x5 = mul(x4, x1);
    return x5.hi + x5.lo;
}

// The exact path against a second method, and the fast path against the exact one,
// over the range the renderer uses and wide scales.
TEST(Pow5CorrectlyRounded, ExactAndFastPathsAgreeWithDoubleDoubleProducts) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> scale(-140, 140);
    for (int i = 0; i < 200000; ++i) {
        const double x = std::ldexp(unit(gen), i % 2 == 0 ? 0 : scale(gen));
        const double exact = pow5_exact(x);
        ASSERT_EQ(exact, pow5_double_double(x)) << std::hexfloat << x;
        ASSERT_EQ(pow5_correctly_rounded(x), exact) << std::hexfloat << x;
        ASSERT_EQ(pow5_correctly_rounded(-x), -exact) << std::hexfloat << x;
    }
}

TEST(Pow5CorrectlyRounded, EdgesZeroSignsInfinityNanUnderflowAndOverflow) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pow5_correctly_rounded(1.0), 1.0);
    EXPECT_EQ(pow5_correctly_rounded(0.5), 0.03125);
    EXPECT_EQ(pow5_correctly_rounded(-0.5), -0.03125);
    EXPECT_TRUE(std::signbit(pow5_correctly_rounded(-0.0)));
    EXPECT_EQ(pow5_correctly_rounded(0.0), 0.0);
    EXPECT_EQ(pow5_correctly_rounded(inf), inf);
    EXPECT_TRUE(std::isnan(pow5_correctly_rounded(std::nan(""))));
    EXPECT_EQ(pow5_correctly_rounded(std::ldexp(1.0, 205)), inf);  // 2^1025
    EXPECT_EQ(pow5_correctly_rounded(std::ldexp(1.0, -214)), std::ldexp(1.0, -1070));
    EXPECT_EQ(pow5_correctly_rounded(std::ldexp(1.0, -215)), 0.0);  // 2^-1075: tie, to even
    EXPECT_EQ(pow5_correctly_rounded(std::nextafter(std::ldexp(1.0, -215), 1.0)),
              std::ldexp(1.0, -1074));  // just above the tie
    EXPECT_EQ(pow5_correctly_rounded(std::ldexp(1.0, -216)), 0.0);
    EXPECT_EQ(pow5_correctly_rounded(std::numeric_limits<double>::denorm_min()), 0.0);
    // (3 * 2^-216)^5 = 243 * 2^-1080 = 3.796875 * 2^-1074: a subnormal, rounds to 4 * 2^-1074.
    EXPECT_EQ(pow5_correctly_rounded(std::ldexp(3.0, -216)), std::ldexp(4.0, -1074));
    // Midpoints between two doubles, rounded to even (the fast path hands them over).
    EXPECT_EQ(pow5_correctly_rounded(std::ldexp(1553.0, -11)), pow5_exact(std::ldexp(1553.0, -11)));
}

}  // namespace
}  // namespace quilvane
