#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Single-precision bounds of double-precision values, for the node tests of the
// traversal (trace_world.cpp): a bound may be looser than the value, never tighter.

namespace quilvane {

// The neighbours of a finite float, without a library call on the hot path.
constexpr float step_up(float f) {
    if (f == 0.0f) {
        return std::numeric_limits<float>::denorm_min();
    }
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits + 1 : bits - 1);
}
constexpr float step_down(float f) {
    return -step_up(-f);
}

// The nearest floats at or below / at or above v.
constexpr float rounded_down(double v) {
    const auto f = static_cast<float>(v);
    return static_cast<double>(f) > v ? step_down(f) : f;
}
constexpr float rounded_up(double v) {
    const auto f = static_cast<float>(v);
    return static_cast<double>(f) < v ? step_up(f) : f;
}

// A float at or above v without a branch, for the bound the node tests compare with the
// best hit: it need only be at or above the hit, and one or two steps more only let a
// node test pass a little more. The rounded value is within half a step of v, and a
// float's step up is at most 2^-23 of its magnitude, so adding that lands at or past the
// next float up, at most two steps above rounded_up(v); the least denormal covers values
// that round to zero or a denormal, where that term vanishes.
inline float bounded_above(double v) {
    const auto f = static_cast<float>(v);
    return f + std::fabs(f) * 0x1p-23f + std::numeric_limits<float>::denorm_min();
}

}  // namespace quilvane
