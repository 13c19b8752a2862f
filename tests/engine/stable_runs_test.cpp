/*
 * Checks the statistics that decide how often a benchmark is repeated: an interval around the
 * median score, the runs that stand out, and the reason to stop. Each has a table of cases worked
 * out by hand. The parts build on each other, since scores count as stable only once there are
 * enough of them for an interval and that interval is narrow.
 */
#include "engine/bench/stable_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quilvane {
namespace {

struct IntervalCase {
    const char* name;
    std::vector<double> values;
    std::optional<MedianInterval> expected;  // median, low, high
};

class MedianIntervalCases : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(MedianIntervalCases, OrderStatisticsWithAtLeast95PercentCoverage) {
    const IntervalCase& c = GetParam();
    const std::optional<MedianInterval> got = median_interval(c.values);
    // Both must agree on whether an interval exists before either is dereferenced; two empty
    // results end the test here as a pass.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_DOUBLE_EQ(got->median, c.expected->median);
        EXPECT_DOUBLE_EQ(got->low, c.expected->low);
        EXPECT_DOUBLE_EQ(got->high, c.expected->high);
    }
}

// The k-th smallest and k-th largest of n values miss the median with probability 2 x P(fewer than
// k of n coin tosses are heads). For ten values and k = 2 that is 22/1024, so 97.9 % is covered; k
// = 3 would cover only 89 %. With an even count the median is the mean of the middle two, here
// 5.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, MedianIntervalCases,
    ::testing::Values(
        // Five values cover the median with only 93.75 % between their extremes.
        IntervalCase{"five_are_too_few", {1, 2, 3, 4, 5}, std::nullopt},
        IntervalCase{"none", {}, std::nullopt},
        // Six: the extremes (96.9 %), whatever the order of the runs.
        IntervalCase{
            "six_use_the_extremes", {105, 99, 100, 101, 98, 102}, MedianInterval{100.5, 98, 105}},
        // Nine: the 2nd and 8th smallest (96.1 %); the 3rd and 7th cover only 82 %.
        IntervalCase{
            "nine_drop_one_at_each_end", {1, 2, 3, 4, 5, 6, 7, 8, 9}, MedianInterval{5, 2, 8}},
        IntervalCase{"ten_drop_one_at_each_end",
                     {10, 1, 9, 2, 8, 3, 7, 4, 6, 5},
                     MedianInterval{5.5, 2, 9}}),
    [](const ::testing::TestParamInfo<IntervalCase>& tested) { return tested.param.name; });

struct OutlierCase {
    const char* name;
    std::vector<double> values;
    // Zero-based positions in the order the runs were made, not in sorted order.
    std::vector<std::size_t> positions;
};

class OutlierCases : public ::testing::TestWithParam<OutlierCase> {};

TEST_P(OutlierCases, NamesRunsBeyondThreeMedianAbsoluteDeviations) {
    EXPECT_EQ(outlier_positions(GetParam().values), GetParam().positions);
}

// The limit itself is not an outlier: in just_inside_three_deviations the MAD is 40 and the
// farthest values are exactly 120 away. In identical_but_one the MAD is 0, so any difference
// counts. Two runs lie equally far from their median, so neither can stand out.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlierCases,
    ::testing::Values(
        // Median 9980, deviations 2980, 60, 40, 20, 0: MAD 40, so beyond 120.
        OutlierCase{"slow_first_run", {7000, 10040, 9940, 10000, 9980}, {0}},
        OutlierCase{"just_inside_three_deviations", {10000, 10040, 9960, 10120, 9880}, {}},
        OutlierCase{"both_sides", {5000, 100, 101, 99, 100, 100, 300}, {0, 6}},
        OutlierCase{"identical_but_one", {100, 100, 100, 100, 150}, {4}},
        OutlierCase{"two_runs_have_no_rest", {100, 200}, {}}),
    [](const ::testing::TestParamInfo<OutlierCase>& tested) { return tested.param.name; });

struct StopCase {
    const char* name;
    std::vector<double> scores;
    // Seconds used so far, length of the last run, and the limit; the last run serves as the
    // estimate for the next.
    double used, last, limit;
    std::optional<StopReason> expected;
};

class StopCases : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopCases, StableOrTenRunsOrOutOfTime) {
    const StopCase& c = GetParam();
    EXPECT_EQ(should_stop(c.scores, c.used, c.last, c.limit), c.expected);
}

const std::vector<double> kTight{10000, 10050, 9950, 10020, 9980, 10010};  // within ±0.5 %
const std::vector<double> kWide{10000, 10300, 9700, 10020, 9980, 10010};   // ±3 %

// Another run is allowed if used + last does not exceed the limit: 870 + 30 = 900 goes on, 880 +
// 30 = 910 stops. Stability is judged first, so tight scores stop as stable even at 2000 s. The
// ten wide scores have an interval of 9600 to 10400, about 4 % either side, so only their number
// stops them.
INSTANTIATE_TEST_SUITE_P(
    Cases, StopCases,
    ::testing::Values(
        StopCase{"tight_six_are_stable", kTight, 180, 30, 900, StopReason::stable},
        StopCase{"tight_five_are_not_yet",
                 {10000, 10050, 9950, 10020, 9980},
                 150,
                 30,
                 900,
                 std::nullopt},
        StopCase{"wide_six_run_again", kWide, 180, 30, 900, std::nullopt},
        StopCase{"ten_runs_are_enough",
                 {10000, 10300, 9700, 10020, 9980, 10010, 9600, 10400, 9500, 10500},
                 300,
                 30,
                 900,
                 StopReason::max_runs},
        StopCase{"next_run_would_end_past_the_limit", kWide, 880, 30, 900, StopReason::time_limit},
        StopCase{"next_run_ends_exactly_at_the_limit", kWide, 870, 30, 900, std::nullopt},
        StopCase{"stable_wins_over_time", kTight, 2000, 30, 900, StopReason::stable}),
    [](const ::testing::TestParamInfo<StopCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace quilvane
