#include "engine/scene/exact_pow.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quilvane {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int kLimbs = 5;  // 5 x 64 bits hold the fifth power of a 53-bit integer

int bit_length(const std::uint64_t (&p)[kLimbs]) {
    for (int i = kLimbs - 1; i >= 0; --i) {
        if (p[i] != 0) {
            return 64 * i + 64 - std::countl_zero(p[i]);
        }
    }
    return 0;
}

bool bit_at(const std::uint64_t (&p)[kLimbs], int i) {
    return ((p[i / 64] >> (i % 64)) & 1u) != 0;
}

// True when any bit below position i is set.
bool any_below(const std::uint64_t (&p)[kLimbs], int i) {
    for (int limb = 0; limb < i / 64; ++limb) {
        if (p[limb] != 0) {
            return true;
        }
    }
    const int off = i % 64;
    return off != 0 && (p[i / 64] & ((std::uint64_t{1} << off) - 1)) != 0;
}

// Bits [from, from + 54) of p; the caller knows fewer are set above `from`.
std::uint64_t bits_from(const std::uint64_t (&p)[kLimbs], int from) {
    const int limb = from / 64;
    const int off = from % 64;
    std::uint64_t v = p[limb] >> off;
    if (off != 0 && limb + 1 < kLimbs) {
        v |= p[limb + 1] << (64 - off);
    }
    return v;
}

}  // namespace

double pow5_exact(double x) {
    if (x == 0.0 || std::isnan(x) || std::isinf(x)) {
        return x;  // the fifth power keeps zero, infinity, NaN and their sign
    }
    if (x < 0.0) {
        return -pow5_exact(-x);
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const auto biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074;  // x = m * 2^e
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        e = biased - 1075;
    }

    std::uint64_t p[kLimbs] = {m, 0, 0, 0, 0};
    for (int k = 1; k < 5; ++k) {
        Wide carry = 0;
        for (std::uint64_t& limb : p) {
            const Wide product = static_cast<Wide>(limb) * m + carry;
            limb = static_cast<std::uint64_t>(product);
            carry = product >> 64;
        }
    }
    // x^5 = p * 2^(5e): keep 53 bits, or fewer where the result is subnormal.
    const int length = bit_length(p);
    const int scale = 5 * e;
    const int top = scale + length - 1;  // floor(log2(x^5))
    if (top > 1023) {
        return std::numeric_limits<double>::infinity();
    }
    const int drop = top >= -1022 ? length - 53 : -1074 - scale;
    if (drop <= 0) {
        return std::ldexp(static_cast<double>(bits_from(p, 0)), scale);  // exact
    }
    if (drop > length) {
        return 0.0;  // below half the smallest subnormal
    }
    std::uint64_t kept = bits_from(p, drop) & ((std::uint64_t{1} << 53) - 1);
    const bool half = bit_at(p, drop - 1);
    if (half && (any_below(p, drop - 1) || (kept & 1u) != 0)) {
        ++kept;  // may reach 2^53: still exact as a double
    }
    return std::ldexp(static_cast<double>(kept), scale + drop);
}

namespace {

struct DoubleDouble {
    double hi, lo;  // hi + lo, |lo| <= half an ulp of hi
};

// Dekker's product, exact without fused operations: the build never contracts.
DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
    const auto split = [](double v, double& hi, double& lo) {
        const double c = 134217729.0 * v;  // 2^27 + 1
        hi = c - (c - v);
        lo = v - hi;
    };
    double ah, al, bh, bl;
    split(a.hi, ah, al);
    split(b.hi, bh, bl);
    const double p = a.hi * b.hi;
    double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    err += a.hi * b.lo + a.lo * b.hi;
    const double hi = p + err;
    return {hi, err - (hi - p)};
}

// Half an ulp of a positive normal double.
double half_ulp(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= std::uint64_t{0x7ff} << 52;  // the power of two at or below v
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return power * 0x1p-53;
}

}  // namespace

// Double-double products are good to about 2^-100 of the result, so their rounding is
// the correct one unless the result lies that close to a midpoint between two
// doubles; only then (about once in 2^43 inputs), and outside the range where the
// products stay normal, does the exact path run.
double pow5_correctly_rounded(double x) {
    const double a = std::fabs(x);
    if (a >= 0x1p-150 && a <= 0x1p150) {
        const DoubleDouble x1{a, 0.0};
        const DoubleDouble x2 = multiply(x1, x1);
        const DoubleDouble x5 = multiply(multiply(x2, x2), x1);
        if (std::fabs(std::fabs(x5.lo) - half_ulp(x5.hi)) > 0x1p-96 * x5.hi) {
            return x < 0.0 ? -x5.hi : x5.hi;
        }
    }
    return pow5_exact(x);
}

}  // namespace quilvane
