#include "engine/bench/scaling_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvane {
namespace {

TEST(ScalingPlan, PowersOfTwoThenAllThreadsPlusThePhysicalCores) {
    struct Case {
        std::int32_t logical, physical, max;
        std::vector<std::int32_t> counts;
    };
    const Case cases[] = {
        {1, 1, 0, {1}},
        {2, 1, 0, {1, 2}},
        {16, 8, 0, {1, 2, 4, 8, 16}},
        {12, 6, 0, {1, 2, 4, 6, 8, 12}},
        {20, 14, 0, {1, 2, 4, 8, 14, 16, 20}},
        {24, 0, 0, {1, 2, 4, 8, 16, 24}},    // cores unknown
        {16, 8, 6, {1, 2, 4, 6}},            // capped below the cores
        {16, 12, 64, {1, 2, 4, 8, 12, 16}},  // a cap above the machine changes nothing
        // A 128-thread machine whose processors sit in two Windows processor groups.
        {128, 64, 0, {1, 2, 4, 8, 16, 32, 64, 128}},
        // Windows' largest, 64 groups of 64: every step up to it.
        {4096, 2048, 0, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}},
        // No run takes more threads than that, whatever the machine reports.
        {8192, 4096, 0, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaling_thread_counts(c.logical, c.physical, c.max), c.counts)
            << c.logical << "/" << c.physical << "/" << c.max;
    }
}

TEST(ScalingPlan, SpeedUpEfficiencyAndTheSharedCoresMark) {
    std::vector<ScalingPoint> points{{1, 40.0}, {2, 20.0}, {4, 12.5}, {8, 10.0}};
    complete_scaling_points(points, 4);
    const double speedups[] = {1.0, 2.0, 3.2, 4.0};
    const double efficiencies[] = {1.0, 1.0, 0.8, 0.5};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].speedup, speedups[i]) << i;
        EXPECT_DOUBLE_EQ(points[i].efficiency, efficiencies[i]) << i;
        EXPECT_EQ(points[i].shares_cores, i == 3) << i;
    }
}

}  // namespace
}  // namespace quilvane
