/*
 * Checks two judgements about a benchmark run from fixed numbers, without rendering: whether other
 * programs loaded the machine, and whether the measured time is possible. Each rule has a table of
 * named cases that feeds one parameterised test, and the case name becomes the test's name. The
 * cases sit on both sides of the limits, so a changed threshold or tolerance can make a named case
 * fail.
 */
#include "engine/bench/run_checks.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

struct LoadCase {
    const char* name;
    double machine_busy, own_cpu, elapsed;
    std::int32_t threads, logical;
    double percent;
    bool busy;
};

class JudgeOtherLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(JudgeOtherLoad, PercentOfAProcessorAndVerdict) {
    const LoadCase& c = GetParam();
    const std::optional<OtherLoad> load =
        judge_other_load(c.machine_busy, c.own_cpu, c.elapsed, c.threads, c.logical);
    // Stops here when there is no figure, because the next lines dereference it.
    ASSERT_TRUE(load.has_value());
    EXPECT_NEAR(load->percent, c.percent, 1e-9);
    EXPECT_EQ(load->busy, c.busy);
}

// The percentage is (machine busy - own time) / elapsed, in units of one processor and not below
// 0: (52.5 - 50) / 50 is 5 %. A load exactly at the threshold is not busy. In
// multi_small_share_of_big_machine, 7 s over 30 s is 23.3 %, just under the 24 % allowed for eight
// processors.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeOtherLoad,
    ::testing::Values(
        // Single-core: 5 % of one logical processor, whatever the machine's size.
        LoadCase{"single_idle_machine", 50.4, 50.0, 50.0, 1, 8, 0.8, false},
        LoadCase{"single_at_the_threshold", 52.5, 50.0, 50.0, 1, 8, 5.0, false},
        LoadCase{"single_just_above", 52.6, 50.0, 50.0, 1, 8, 5.2, true},
        LoadCase{"single_half_a_processor", 74.0, 50.0, 50.0, 1, 2, 48.0, true},
        // Multi-core: 3 % of the machine, here 8 processors, so 24 % of one.
        LoadCase{"multi_half_a_processor_on_eight", 255.0, 240.0, 30.0, 8, 8, 50.0, true},
        LoadCase{"multi_small_share_of_big_machine", 247.0, 240.0, 30.0, 8, 8, 7.0 / 30.0 * 100.0,
                 false},
        LoadCase{"multi_one_core_burnt_on_two", 72.7, 42.7, 42.7, 2, 2, 30.0 / 42.7 * 100.0, true},
        // The machine's tick-counted time can fall short of the process's own.
        LoadCase{"machine_below_own_is_no_load", 59.9, 60.0, 30.0, 2, 2, 0.0, false},
        LoadCase{"unknown_logical_count_counts_as_one", 31.0, 30.0, 30.0, 4, 0, 100.0 / 30.0,
                 true}),
    [](const ::testing::TestParamInfo<LoadCase>& tested) { return tested.param.name; });

TEST(JudgeOtherLoadShortRender, TooShortToTellGivesNoFigure) {
    // 10 ms ticks on 8 processors could show 80 ms of load in any render.
    EXPECT_FALSE(judge_other_load(0.08, 0.0, 1.99, 1, 8).has_value());
    EXPECT_FALSE(judge_other_load(0.0, 0.0, 0.0, 1, 8).has_value());
    // Two seconds is the first length with a figure here: 80 ms of tick error is then 4 %, under
    // the single-core threshold of 5 %.
    EXPECT_TRUE(judge_other_load(0.08, 0.0, 2.0, 1, 8).has_value());
}

struct TimerCase {
    const char* name;
    TimerEvidence evidence;
    bool passes;
};

class TimerCheck : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerCheck, PassesOnlyWhenTheElapsedTimeIsPossible) {
    EXPECT_EQ(timer_check_passes(GetParam().evidence), GetParam().passes);
}

// Worker time may not exceed elapsed time times threads, beyond a tolerance: 61 s passes against
// 30 x 2 = 60, but 60 s fails against 20 x 2 = 40. A wall clock showing much more than the elapsed
// time fails too, while one showing less is ignored. A worker time of 0 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerCheck,
    ::testing::Values(
        TimerCase{"workers_busy_all_along", {30.0, 59.9, 2, 30.0}, true},
        TimerCase{"workers_waiting_for_a_processor", {45.0, 60.0, 2, 45.0}, true},
        TimerCase{"within_the_tolerance", {30.0, 61.0, 2, std::nullopt}, true},
        TimerCase{"timer_runs_fast", {20.0, 60.0, 2, std::nullopt}, false},
        TimerCase{"single_thread_twice_its_time", {25.0, 50.0, 1, std::nullopt}, false},
        TimerCase{"wall_clock_says_longer", {30.0, 30.0, 2, 45.0}, false},
        TimerCase{"wall_clock_stepped_back", {30.0, 59.0, 2, 10.0}, true},
        TimerCase{"no_worker_clock", {30.0, 0.0, 2, std::nullopt}, true},
        TimerCase{"short_run_within_the_absolute_margin", {0.01, 0.05, 1, 0.3}, true}),
    [](const ::testing::TestParamInfo<TimerCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace quilvane
