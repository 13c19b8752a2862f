#include "engine/trace/float_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quilvane {
namespace {

// Values that round to a float below them, above them and onto them, around powers of
// two (where the step changes), both signs, and the denormal and zero edges.
constexpr double bound_cases[] = {
    1.0,
    1.0 + 0x1p-30,
    1.0 - 0x1p-30,
    1.5 + 0x1p-26,
    1.999999,
    0x1p20 + 0.3,
    0.001,
    123.456,
    -1.0,
    -1.0 + 0x1p-30,
    -1.0 - 0x1p-30,
    -3.7e5 + 0.01,
    0.0,
    1e-50,
    -1e-50,
    0x1p-140 + 0x1p-160,
    static_cast<double>(std::numeric_limits<float>::denorm_min()) * 0.75,
    static_cast<double>(std::numeric_limits<float>::max()),
    1e30,
};

TEST(FloatBounds, RoundedBoundsAreTheNearestFloatsOnEachSide) {
    for (const double v : bound_cases) {
        SCOPED_TRACE(v);
        const float down = rounded_down(v);
        const float up = rounded_up(v);
        EXPECT_LE(static_cast<double>(down), v);
        EXPECT_GE(static_cast<double>(up), v);
        EXPECT_GT(static_cast<double>(step_up(down)), v);
        EXPECT_LT(static_cast<double>(step_down(up)), v);
    }
}

TEST(FloatBounds, BoundAboveIsNeverBelowTheValueAndAtMostTwoStepsAboveTheNearest) {
    for (const double v : bound_cases) {
        SCOPED_TRACE(v);
        const float bound = bounded_above(v);
        EXPECT_GE(static_cast<double>(bound), v);
        const float one_up = step_up(rounded_up(v));  // infinite above the largest float
        EXPECT_LE(bound, std::isfinite(one_up) ? step_up(one_up) : one_up);
    }
}

}  // namespace
}  // namespace quilvane
