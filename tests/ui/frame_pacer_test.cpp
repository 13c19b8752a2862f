#include "ui/frame_pacer.h"

#include <gtest/gtest.h>

#include "app/process_cpu_time.h"

namespace quilvane {
namespace {

// A window drawn on a fake clock: each frame is drawn as soon as the pacer
// allows and costs `cost` seconds. Returns the frames drawn in `seconds`.
int frames_in(FramePacer& pacer, double seconds, double cost, FrameActivity activity,
              bool input = false) {
    double now = 0.0;
    int frames = 0;
    while (true) {
        now += pacer.wait_before_next(now, activity, input);
        if (now >= seconds) {
            return frames;
        }
        pacer.frame_done(now, cost, activity);
        ++frames;
        now += cost;
    }
}

struct PacingCase {
    const char* name;
    unsigned logical_processors;
    FrameActivity activity;
    bool input;
    double frame_cost;      // seconds
    double max_core_share;  // of one core, over 60 s
    int min_frames;         // over 60 s
    int max_frames;
};

class PacingTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingTest, KeepsTheRateAndTheProcessorShare) {
    const PacingCase& c = GetParam();
    FramePacer pacer(c.logical_processors);
    const int frames = frames_in(pacer, 60.0, c.frame_cost, c.activity, c.input);
    EXPECT_GE(frames, c.min_frames);
    EXPECT_LE(frames, c.max_frames);
    // The frame at 0 is free: n frames span n - 1 periods.
    EXPECT_LE((frames - 1) * c.frame_cost / 60.0, c.max_core_share);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacingTest,
    ::testing::Values(
        // A software renderer's 13 ms frame: the budget decides, not the rate.
        PacingCase{"SoftwareIdle", 2, FrameActivity::idle, false, 0.013, 0.0065, 20, 30},
        PacingCase{"SoftwareRunning2Cores", 2, FrameActivity::running, false, 0.01,
                   0.003 * 2 + 1e-9, 35, 37},
        // A graphics card's 0.5 ms frame: the rate decides.
        PacingCase{"CardIdle", 8, FrameActivity::idle, false, 0.0005, 0.006, 590, 601},
        PacingCase{"CardRunning", 8, FrameActivity::running, false, 0.0005, 0.024, 1490, 1501},
        // Very slow frames still come at the longest period (the budget gives way
        // to a picture that moves at all).
        PacingCase{"SlowRunning", 2, FrameActivity::running, false, 0.2, 0.07, 20, 21},
        PacingCase{"SlowIdle", 2, FrameActivity::idle, false, 0.2, 0.07, 20, 21},
        // Input: prompt frames when idle, but a run keeps most of its budget.
        PacingCase{"InputIdle", 2, FrameActivity::idle, true, 0.013, 1.0, 3000, 3601},
        PacingCase{"InputRunning", 2, FrameActivity::running, true, 0.013, 0.06, 230, 240},
        // Hidden: no drawing, a slow tick for the logic.
        PacingCase{"Hidden", 2, FrameActivity::hidden, false, 0.001, 0.01, 119, 120}),
    [](const ::testing::TestParamInfo<PacingCase>& param_info) { return param_info.param.name; });

TEST(FramePacerTest, FirstFrameAndEveryChangeOfActivityAreDueAtOnce) {
    FramePacer pacer(2);
    EXPECT_EQ(pacer.wait_before_next(5.0, FrameActivity::running, false), 0.0);
    pacer.frame_done(5.0, 0.013, FrameActivity::running);
    EXPECT_GT(pacer.wait_before_next(5.1, FrameActivity::running, false), 1.0);
    EXPECT_EQ(pacer.wait_before_next(5.1, FrameActivity::idle, false), 0.0) << "the run ended";
    EXPECT_EQ(pacer.wait_before_next(5.1, FrameActivity::hidden, false), 0.0) << "minimised";
}

// Input, a change of state or of activity: the frames that finish laying out
// the screen come at the input rate (while running, within the input period),
// then the budget's pace resumes.
TEST(FramePacerTest, AfterASettleTheNextFramesComePromptlyThenThePaceResumes) {
    for (const FrameActivity activity : {FrameActivity::idle, FrameActivity::running}) {
        FramePacer pacer(2);
        double now = 0.0;
        pacer.frame_done(now, 0.04, activity);  // a software renderer's frame
        const double paced = pacer.wait_before_next(now, activity, false);
        EXPECT_GE(paced, 2.0);
        pacer.settle();
        for (int i = 0; i < FramePacer::kSettleFrames; ++i) {
            const double wait = pacer.wait_before_next(now, activity, false);
            EXPECT_LE(wait, FramePacer::kLongestInputPeriodWhileRunning) << "settling frame " << i;
            now += wait;
            pacer.frame_done(now, 0.04, activity);
        }
        EXPECT_GE(pacer.wait_before_next(now, activity, false), 2.0) << "settled";
    }
    FramePacer pacer(2);
    pacer.frame_done(0.0, 0.04, FrameActivity::running);
    pacer.frame_done(0.0, 0.04, FrameActivity::idle);  // the run ended
    EXPECT_LE(pacer.wait_before_next(0.0, FrameActivity::idle, false), 1.0 / 50.0)
        << "the frames after a change of activity settle too";
}

TEST(FramePacerTest, OneSlowFrameDoesNotStallTheNextOnesForLong) {
    FramePacer pacer(2);
    pacer.frame_done(0.0, 0.5, FrameActivity::idle);  // e.g. the font atlas built
    EXPECT_NEAR(pacer.wait_before_next(0.5, FrameActivity::idle, false),
                FramePacer::kLongestIdlePeriod - 0.5, 1e-9);
    double now = 0.0;
    for (int i = 0; i < 12; ++i) {
        now += pacer.wait_before_next(now, FrameActivity::idle, false);
        pacer.frame_done(now, 0.001, FrameActivity::idle);
    }
    EXPECT_LT(pacer.wait_before_next(now, FrameActivity::idle, false), 0.25)
        << "the smoothed cost has come down";
}

TEST(FramePacerTest, NeverAsksForANegativeWait) {
    FramePacer pacer(2);
    pacer.frame_done(1.0, 0.01, FrameActivity::idle);
    EXPECT_EQ(pacer.wait_before_next(100.0, FrameActivity::idle, false), 0.0);
}

// A renderer that finishes each frame on its own threads: 2 ms of wall time
// in the frame, 20 ms of process time in all.
TEST(FrameCostMeterTest, IdleFramesAreChargedTheProcessTimeBetweenThemAndRunsInherit) {
    FrameCostMeter meter;
    meter.frame_starting(1.000, FrameActivity::idle);
    EXPECT_DOUBLE_EQ(meter.cost(0.002), 0.002) << "nothing measured yet: the wall time";
    meter.frame_starting(1.020, FrameActivity::idle);
    EXPECT_NEAR(meter.cost(0.002), 0.020, 1e-12);
    // A run: the process time is the benchmark's now; the idle figure stands.
    meter.frame_starting(1.040, FrameActivity::running);
    meter.frame_starting(3.040, FrameActivity::running);
    EXPECT_NEAR(meter.cost(0.002), 0.020, 1e-12);
    // The first idle frame after the run is not measured against a running one.
    meter.frame_starting(5.040, FrameActivity::idle);
    EXPECT_NEAR(meter.cost(0.002), 0.020, 1e-12);
    meter.frame_starting(5.050, FrameActivity::idle);
    EXPECT_NEAR(meter.cost(0.002), 0.010, 1e-12);
    EXPECT_DOUBLE_EQ(meter.cost(0.5), 0.5) << "a slow frame is charged its wall time";
}

TEST(FrameCostMeterTest, TheProcessClockAdvancesWithWork) {
    const double before = process_cpu_seconds();
    volatile double sink = 0.0;
    for (int i = 0; i < 20000000; ++i) {
        sink = sink + 1.0;
    }
    EXPECT_GT(process_cpu_seconds(), before);
}

}  // namespace
}  // namespace quilvane
