#include "ui/frame_pacer.h"

#include <gtest/gtest.h>

#include <thread>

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
    EXPECT_LE(frames * c.frame_cost / 60.0, c.max_core_share);
}

// The window's limits: idle, 2 % of one core; during a run, 1 % of the machine.
constexpr double kIdleLimit = 0.02;
constexpr double kRunningLimitPerProcessor = 0.01;

INSTANTIATE_TEST_SUITE_P(
    Cases, PacingTest,
    ::testing::Values(
        // A software renderer's 13 ms frame: the budget decides, not the rate.
        PacingCase{"SoftwareIdle", 2, FrameActivity::idle, false, 0.013, 0.0095, 33, 41},
        PacingCase{"SoftwareRunning2Cores", 2, FrameActivity::running, false, 0.01, 0.007, 33, 41},
        // A graphics card's 0.5 ms frame: the rate decides.
        PacingCase{"CardIdle", 8, FrameActivity::idle, false, 0.0005, 0.006, 590, 601},
        PacingCase{"CardRunning", 8, FrameActivity::running, false, 0.0005, 0.024, 1490, 1501},
        // Frames a slower processor draws in 0.2 s: few, but within the limits.
        PacingCase{"SlowRunning", 2, FrameActivity::running, false, 0.2,
                   2 * kRunningLimitPerProcessor, 3, 5},
        PacingCase{"SlowIdle", 2, FrameActivity::idle, false, 0.2, kIdleLimit, 3, 6},
        // Input: prompt frames when idle, but a run keeps most of its budget.
        PacingCase{"InputIdle", 2, FrameActivity::idle, true, 0.013, 1.0, 3000, 3601},
        PacingCase{"InputRunning", 2, FrameActivity::running, true, 0.013, 0.06, 230, 245},
        // Hidden: no drawing, a slow tick for the logic.
        PacingCase{"Hidden", 2, FrameActivity::hidden, false, 0.001, 0.01, 119, 120}),
    [](const ::testing::TestParamInfo<PacingCase>& param_info) { return param_info.param.name; });

// On any processor, fast or slow, the budget holds over a long stretch, even
// when the screen's state changes at every frame (each change asks for prompt
// frames); and the window still draws now and then.
TEST(FramePacerTest, TheBudgetHoldsWhateverAFrameCosts) {
    struct Case {
        unsigned processors;
        FrameActivity activity;
        double limit;  // share of one core
    };
    const Case cases[] = {
        {2, FrameActivity::idle, kIdleLimit},
        {2, FrameActivity::running, 2 * kRunningLimitPerProcessor},
        {16, FrameActivity::running, 16 * kRunningLimitPerProcessor},
    };
    constexpr double kSeconds = 1200.0;
    for (const Case& c : cases) {
        for (const double cost : {0.0005, 0.004, 0.013, 0.04, 0.08, 0.15, 0.3}) {
            for (const bool changing : {false, true}) {
                FramePacer pacer(c.processors);
                double now = 0.0;
                double spent = 0.0;
                int frames = 0;
                while (true) {
                    now += pacer.wait_before_next(now, c.activity, false);
                    if (now >= kSeconds) {
                        break;
                    }
                    pacer.frame_done(now, cost, c.activity);
                    if (changing) {
                        pacer.refresh();
                    }
                    spent += cost;
                    ++frames;
                    now += cost;
                }
                SCOPED_TRACE(testing::Message() << c.processors << " processors, cost " << cost
                                                << (changing ? ", changing" : ""));
                EXPECT_LE(spent / kSeconds, c.limit);
                EXPECT_GE(frames, static_cast<int>(kSeconds / FramePacer::kLongestPeriod));
            }
        }
    }
}

TEST(FramePacerTest, FirstFrameAndEveryChangeOfActivityAreDueAtOnce) {
    FramePacer pacer(2);
    EXPECT_EQ(pacer.wait_before_next(5.0, FrameActivity::running, false), 0.0);
    double now = 5.0;
    for (int i = 0; i < FramePacer::kSettleFrames; ++i) {  // the new window's own frames
        now += pacer.wait_before_next(now, FrameActivity::running, false);
        pacer.frame_done(now, 0.013, FrameActivity::running);
    }
    EXPECT_GT(pacer.wait_before_next(now + 0.1, FrameActivity::running, false), 1.0);
    EXPECT_EQ(pacer.wait_before_next(now + 0.1, FrameActivity::idle, false), 0.0)
        << "the run ended";
    EXPECT_EQ(pacer.wait_before_next(now + 0.1, FrameActivity::hidden, false), 0.0) << "minimised";
}

// Draws frames at the budget's pace until the first ones' allowance is spent.
double spend_the_start(FramePacer& pacer, FrameActivity activity, double cost) {
    double now = 0.0;
    for (int i = 0; i < FramePacer::kSettleFrames; ++i) {
        now += pacer.wait_before_next(now, activity, false);
        pacer.frame_done(now, cost, activity);
    }
    return now;
}

// Input: the frames that finish laying out the screen come at the input rate
// (while running, within the input period) whatever the budget holds, then
// the budget's pace resumes. A change of state without input gets its frames
// as soon as the budget allows.
TEST(FramePacerTest, AfterASettleTheNextFramesComePromptlyThenThePaceResumes) {
    for (const FrameActivity activity : {FrameActivity::idle, FrameActivity::running}) {
        FramePacer pacer(2);
        double now = spend_the_start(pacer, activity, 0.04);  // a software renderer's frame
        EXPECT_GE(pacer.wait_before_next(now, activity, false), 2.0);
        pacer.settle();
        for (int i = 0; i < FramePacer::kSettleFrames; ++i) {
            const double wait = pacer.wait_before_next(now, activity, false);
            EXPECT_LE(wait, FramePacer::kLongestInputPeriodWhileRunning + 1e-9)
                << "settling frame " << i;
            now += wait;
            pacer.frame_done(now, 0.04, activity);
        }
        EXPECT_GE(pacer.wait_before_next(now, activity, false), 2.0) << "settled";
        pacer.refresh();
        EXPECT_GE(pacer.wait_before_next(now, activity, false), 2.0)
            << "a change of state waits for the budget";
    }
    FramePacer pacer(2);
    const double now = spend_the_start(pacer, FrameActivity::idle, 0.001) + 1.0;
    pacer.refresh();
    EXPECT_LE(pacer.wait_before_next(now, FrameActivity::idle, false), 1.0 / 50.0)
        << "a change of state with the budget to spare is drawn promptly";
}

TEST(FramePacerTest, OneSlowFrameDoesNotStallTheNextOnesForLong) {
    FramePacer pacer(2);
    double now = spend_the_start(pacer, FrameActivity::idle, 0.001);
    now += pacer.wait_before_next(now, FrameActivity::idle, false);
    pacer.frame_done(now, 0.5, FrameActivity::idle);  // e.g. a texture re-created
    EXPECT_NEAR(pacer.frame_cost(), 0.001, 1e-12);
    EXPECT_LT(pacer.wait_before_next(now, FrameActivity::idle, false), 1.0)
        << "its debt is bounded by a few ordinary frames";
}

TEST(FramePacerTest, NeverAsksForANegativeWait) {
    FramePacer pacer(2);
    pacer.frame_done(1.0, 0.01, FrameActivity::idle);
    EXPECT_EQ(pacer.wait_before_next(100.0, FrameActivity::idle, false), 0.0);
}

// A renderer that finishes each frame on its own threads: 2 ms of the frame
// thread's own time, 20 ms of process time in all.
TEST(FrameCostMeterTest, IdleFramesAreChargedTheProcessTimeBetweenThemAndRunsInherit) {
    FrameCostMeter meter;
    meter.frame_starting(1.000, FrameActivity::idle);
    EXPECT_DOUBLE_EQ(meter.cost(0.002), 0.002) << "nothing measured yet: the frame's own time";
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
    EXPECT_DOUBLE_EQ(meter.cost(0.5), 0.5) << "a frame that works longer is charged its work";
}

TEST(FrameCostMeterTest, TheProcessClockCountsEveryThreadAndTheThreadClockOnlyItsOwn) {
    const double process_before = process_cpu_seconds();
    const double thread_before = thread_cpu_seconds();
    std::thread worker([] {
        volatile double sink = 0.0;
        for (int i = 0; i < 50000000; ++i) {
            sink = sink + 1.0;
        }
    });
    worker.join();
    const double process_used = process_cpu_seconds() - process_before;
    const double thread_used = thread_cpu_seconds() - thread_before;
    EXPECT_GT(process_used, 0.0);
    // Waiting for the worker costs this thread next to nothing.
    EXPECT_LT(thread_used, process_used / 2.0);
    volatile double sink = 0.0;
    for (int i = 0; i < 50000000; ++i) {
        sink = sink + 1.0;
    }
    EXPECT_GT(thread_cpu_seconds(), thread_before + thread_used);
}

}  // namespace
}  // namespace quilvane
