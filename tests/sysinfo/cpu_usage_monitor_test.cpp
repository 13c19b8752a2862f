#include "sysinfo/cpu_usage_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quilvane {
namespace {

// A machine whose clock and processor counters the test moves by hand.
struct FakeMachine {
    double now = 0.0;
    SystemTimes times{1'000'000, 5'000'000, 3'000'000};
    bool readings_fail = false;
    int readings = 0;

    // Lets `seconds` pass in which the processors were `busy_percent` busy.
    void run_for(double seconds, double busy_percent) {
        now += seconds;
        const auto total = static_cast<std::uint64_t>(seconds * 1e7 * 2);  // two processors
        const auto busy =
            static_cast<std::uint64_t>(static_cast<double>(total) * busy_percent / 100.0);
        times.idle += total - busy;
        times.kernel += (total - busy) + busy / 4;  // kernel time includes idle time
        times.user += busy - busy / 4;
    }

    CpuUsageMonitor monitor() {
        return CpuUsageMonitor([this] { return now; },
                               [this]() -> std::optional<SystemTimes> {
                                   ++readings;
                                   if (readings_fail) {
                                       return std::nullopt;
                                   }
                                   return times;
                               });
    }
};

class CpuUsageMonitorTest : public ::testing::Test {
  protected:
    // Starts a run: the frame that sees the running flag rise takes the baseline.
    void start_run() { monitor.update(true); }

    // One frame `seconds` after the previous one, during which the load was `busy`.
    void frame(double seconds, double busy, bool running = true) {
        machine.run_for(seconds, busy);
        monitor.update(running);
    }

    FakeMachine machine;
    CpuUsageMonitor monitor = machine.monitor();
};

TEST_F(CpuUsageMonitorTest, NothingHappensBeforeTheFirstRun) {
    for (int i = 0; i < 5; ++i) {
        frame(0.5, 100.0, false);
    }
    EXPECT_FALSE(monitor.active());
    EXPECT_EQ(monitor.sample_count(), 0);
    EXPECT_EQ(monitor.average(), 0.0f);
    EXPECT_EQ(machine.readings, 0);
}

TEST_F(CpuUsageMonitorTest, RunShorterThanHalfASecondGivesOnlyTheBaseline) {
    start_run();
    frame(0.25, 100.0);
    frame(0.125, 100.0);
    frame(0.0, 100.0, false);
    EXPECT_EQ(machine.readings, 1);
    EXPECT_EQ(monitor.sample_count(), 0);
    EXPECT_EQ(monitor.average(), 0.0f);
}

TEST_F(CpuUsageMonitorTest, SteadyFullLoadRisesAsTheMovingAverage) {
    start_run();
    const std::vector<float> first{15.0f, 27.75f, 38.5875f};
    for (int k = 1; k <= 20; ++k) {
        frame(0.5, 100.0);
        const double expected = 100.0 * (1.0 - std::pow(0.85, k));
        EXPECT_NEAR(monitor.smoothed(), expected, 1e-3) << "point " << k;
        if (k <= 3) {
            EXPECT_NEAR(monitor.smoothed(), first[static_cast<std::size_t>(k - 1)], 1e-4);
        }
        EXPECT_EQ(monitor.ring()[static_cast<std::size_t>(k - 1)], monitor.smoothed());
    }
    EXPECT_EQ(monitor.sample_count(), 20);
    EXPECT_EQ(monitor.write_index(), 20);
    EXPECT_FLOAT_EQ(monitor.average(), 100.0f);
}

TEST_F(CpuUsageMonitorTest, SamplesAtTheFirstFrameHalfASecondAfterTheLastAttempt) {
    start_run();  // t = 0, baseline
    struct Step {
        double advance;
        int samples_after;
    };
    const std::vector<Step> steps{
        {0.125, 0}, {0.25, 0}, {0.125, 1},  // t = 0.5: exactly due
        {0.375, 1}, {0.25, 2},              // t = 1.125: due at 1.0, taken late
        {0.375, 2},                         // t = 1.5: only 0.375 since the last sample
        {0.125, 3},                         // t = 1.625
    };
    for (const Step& step : steps) {
        frame(step.advance, 50.0);
        EXPECT_EQ(monitor.sample_count(), step.samples_after) << "at t = " << machine.now;
    }
    EXPECT_EQ(machine.readings, 4) << "one reading per sample plus the baseline";
}

TEST_F(CpuUsageMonitorTest, FailedReadingSkipsAnIntervalAndRetriesTheBaselineEveryFrame) {
    machine.readings_fail = true;
    start_run();
    frame(0.125, 50.0);  // baseline still missing: tried again at once
    EXPECT_EQ(machine.readings, 2);
    machine.readings_fail = false;
    frame(0.125, 50.0);  // t = 0.25: baseline
    EXPECT_EQ(machine.readings, 3);
    EXPECT_EQ(monitor.sample_count(), 0);

    machine.readings_fail = true;
    frame(0.5, 100.0);  // t = 0.75: failed, no point
    EXPECT_EQ(monitor.sample_count(), 0);
    machine.readings_fail = false;
    frame(0.25, 100.0);  // t = 1.0: the failed attempt counts as an attempt
    EXPECT_EQ(machine.readings, 4);
    EXPECT_EQ(monitor.sample_count(), 0);
    frame(0.25, 100.0);  // t = 1.25: one point over the whole second since the baseline
    EXPECT_EQ(monitor.sample_count(), 1);
    EXPECT_NEAR(monitor.average(), 100.0f, 1e-3);
}

TEST_F(CpuUsageMonitorTest, CountersThatDidNotMoveGiveZero) {
    start_run();
    machine.now += 0.5;  // time passes, the counters do not
    monitor.update(true);
    EXPECT_EQ(monitor.sample_count(), 1);
    EXPECT_EQ(monitor.smoothed(), 0.0f);
    EXPECT_EQ(monitor.average(), 0.0f);
}

TEST_F(CpuUsageMonitorTest, IdleBeyondTheTotalIsStoredAsZero) {
    start_run();
    machine.now += 0.5;
    machine.times.idle += 2'000;  // idle moved more than kernel + user
    machine.times.kernel += 500;
    machine.times.user += 500;
    monitor.update(true);
    EXPECT_EQ(monitor.sample_count(), 1);
    EXPECT_EQ(monitor.ring()[0], 0.0f);
    EXPECT_EQ(monitor.average(), 0.0f);
}

// The owner wakes for samples when told: never while no run is sampled, at
// once for the baseline, then half a second after each attempt, a failed
// one included (a missing baseline must not make the owner spin).
TEST_F(CpuUsageMonitorTest, TellsWhenTheNextSampleIsDue) {
    EXPECT_EQ(monitor.seconds_to_next_sample(), std::numeric_limits<double>::infinity());
    machine.readings_fail = true;
    monitor.update(true);
    EXPECT_DOUBLE_EQ(monitor.seconds_to_next_sample(), 0.5) << "after a failed baseline";
    machine.readings_fail = false;
    frame(0.5, 100.0);  // t = 0.5: the baseline
    frame(0.2, 100.0);
    EXPECT_DOUBLE_EQ(monitor.seconds_to_next_sample(), 0.3);
    frame(0.3, 100.0);  // t = 1.0: the first sample
    EXPECT_EQ(monitor.sample_count(), 1);
    EXPECT_DOUBLE_EQ(monitor.seconds_to_next_sample(), 0.5);
    machine.now += 2.0;
    EXPECT_EQ(monitor.seconds_to_next_sample(), 0.0) << "overdue";
    frame(0.0, 100.0, false);  // the run ended
    EXPECT_EQ(monitor.seconds_to_next_sample(), std::numeric_limits<double>::infinity());
}

TEST(BusyPercentage, IsClampedToTheRange) {
    struct Case {
        std::uint64_t idle;
        std::uint64_t total;
        float expected;
    };
    const std::vector<Case> cases{
        {0, 100, 100.0f},
        {100, 100, 0.0f},
        {25, 100, 75.0f},
        {0, 0, 0.0f},
        {150, 100, 0.0f},
        {5, 0, 0.0f},
        {1, 3, 200.0f / 3.0f},
        {0, 1ull << 62, 100.0f},  // converted to float, still exactly 100
        {(1ull << 62) + 1, 1ull << 62, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(busy_percentage(c.idle, c.total), c.expected) << c.idle << "/" << c.total;
    }
}

TEST_F(CpuUsageMonitorTest, AfterThreeHundredAndOnePointsTheOldestIsTheSecond) {
    start_run();
    std::vector<float> smoothed_values;
    for (int k = 0; k < 301; ++k) {
        frame(0.5, static_cast<double>((k * 37) % 101));  // a varied load
        smoothed_values.push_back(monitor.smoothed());
    }
    EXPECT_EQ(monitor.sample_count(), 300);
    EXPECT_EQ(monitor.write_index(), 1);
    EXPECT_EQ(monitor.ring()[1], smoothed_values[1]) << "oldest kept point";
    EXPECT_EQ(monitor.ring()[0], smoothed_values[300]) << "newest point";
    EXPECT_EQ(monitor.ring()[299], smoothed_values[299]);
    EXPECT_NE(smoothed_values[0], smoothed_values[300]);
}

TEST_F(CpuUsageMonitorTest, AverageIsTheMeanOfTheUnsmoothedPoints) {
    start_run();
    frame(0.5, 100.0);
    frame(0.5, 0.0);
    frame(0.5, 50.0);
    EXPECT_NEAR(monitor.average(), 50.0f, 1e-3);
    EXPECT_NEAR(monitor.smoothed(), (15.0f * 0.85f) * 0.85f + 50.0f * 0.15f, 1e-3);
}

TEST_F(CpuUsageMonitorTest, EndOfRunKeepsTheDataAndTheNextRunStartsAfresh) {
    start_run();
    for (int k = 0; k < 4; ++k) {
        frame(0.5, 100.0);
    }
    frame(0.5, 100.0, false);  // the run ended before this frame
    EXPECT_FALSE(monitor.active());
    const auto ring = monitor.ring();
    const float smoothed = monitor.smoothed();
    const int readings = machine.readings;
    for (int k = 0; k < 3; ++k) {
        frame(0.5, 100.0, false);
    }
    EXPECT_EQ(monitor.sample_count(), 4);
    EXPECT_EQ(monitor.ring(), ring);
    EXPECT_EQ(monitor.smoothed(), smoothed);
    EXPECT_FLOAT_EQ(monitor.average(), 100.0f);
    EXPECT_EQ(machine.readings, readings) << "no readings between runs";

    frame(0.5, 0.0);  // the next run starts
    EXPECT_TRUE(monitor.active());
    EXPECT_EQ(monitor.sample_count(), 0);
    EXPECT_EQ(monitor.write_index(), 0);
    EXPECT_EQ(monitor.smoothed(), 0.0f);
    EXPECT_EQ(monitor.average(), 0.0f);
    for (float v : monitor.ring()) {
        ASSERT_EQ(v, 0.0f);
    }
    frame(0.5, 0.0);
    EXPECT_EQ(monitor.sample_count(), 1);
    EXPECT_EQ(monitor.average(), 0.0f) << "the previous run's points do not count";
}

}  // namespace
}  // namespace quilvane
