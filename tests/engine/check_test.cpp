/*
 * Tests the comparison check macros both ways: a passing check reads each operand once, and a
 * failing one ends the process after printing the expression and both values.
 */
#include "engine/check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace quilvane {
namespace {

// A std::uint8_t streamed directly prints as a character, so this underlying type tests that enum
// values print as numbers.
enum class Lanes : std::uint8_t { scalar = 1, avx2 = 8 };

TEST(ComparisonCheck, PassesAndEvaluatesEachOperandOnce) {
    int left_reads = 0;
    int right_reads = 0;
    const auto left = [&] {
        ++left_reads;
        return 3;
    };
    const auto right = [&] {
        ++right_reads;
        return 7;
    };
    CHECK_LT(left(), right());
    CHECK_LE(left(), right());
    CHECK_NE(left(), right());
    CHECK_GT(right(), left());
    CHECK_GE(right(), left());
    // Reads left twice, so its count is 5 + 2 = 7 while right stays at 5.
    CHECK_EQ(left(), left());
    EXPECT_EQ(left_reads, 7);
    EXPECT_EQ(right_reads, 5);
}

TEST(ComparisonCheckDeathTest, AFailurePrintsTheComparisonAndBothValues) {
    const std::int64_t ground = 480;
    const std::size_t spheres = 480;
    const double radius = 0.5;
    // Each death runs in a child process, and its stderr is matched as a regex, hence the escaped
    // parentheses.
    EXPECT_DEATH(CHECK_LT(ground, static_cast<std::int64_t>(spheres)),
                 "check failed: ground < static_cast<std::int64_t>\\(spheres\\) \\(480 vs. 480\\)");
    EXPECT_DEATH(CHECK_EQ(spheres, std::size_t{481}),
                 "spheres == std::size_t\\{481\\} \\(480 vs. 481\\)");
    EXPECT_DEATH(CHECK_GE(-1, 0), "-1 >= 0 \\(-1 vs. 0\\)");
    EXPECT_DEATH(CHECK_GT(radius, 0.75), "radius > 0.75 \\(0.5 vs. 0.75\\)");
    EXPECT_DEATH(CHECK_NE(Lanes::avx2, Lanes::avx2), "\\(8 vs. 8\\)");
    EXPECT_DEATH(CHECK_LE(true, false), "\\(true vs. false\\)");
}

}  // namespace
}  // namespace quilvane
