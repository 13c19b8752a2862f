// The stability test's loop: when it stops, what each loop records, its verdicts.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/bench/stress_session.h"

namespace quilvane {
namespace {

BenchConfig tiny_config() {
    BenchConfig config;
    config.width = 32;
    config.height = 24;
    config.samples_per_pixel = 2;
    config.tile_size = 16;
    config.threads = 2;
    return config;
}

// Polls until the session ends; each time a loop is recorded the fake clock moves
// on by `step`.
void run_to_end(StressSession& session, std::int64_t& now, std::int64_t step) {
    std::size_t seen = 0;
    while (session.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        session.poll();
        if (session.loops().size() > seen) {
            seen = session.loops().size();
            now += step;
        }
    }
}

class StressSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A clean render's digests: the reference for the loops below.
        BenchmarkRunner runner;
        runner.start(tiny_config());
        while (runner.running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        digests_ = image_tile_digests(runner.preview, 16);
    }
    StressSettings settings(std::int64_t duration) const {
        StressSettings s;
        s.config = tiny_config();
        s.reference = {tiny_config(), digests_};
        s.duration_ns = duration;
        return s;
    }
    std::vector<std::uint64_t> digests_;
};

// Loops go on until the duration has passed, and the loop in progress then finishes.
TEST_F(StressSessionTest, StartsLoopsUntilTheDurationHasPassed) {
    std::int64_t now = 0;
    StressSession session([&now] { return now; });
    StressSettings s = settings(10);
    s.sensors = [] { return StressSensorSample{3400.0, std::nullopt}; };
    session.start(s);
    // The clock reads 0, 4, 8, 12 as loops 1 to 4 end: loop 4 starts at 8, before
    // the duration has passed, and is still finished and counted.
    run_to_end(session, now, 4);
    ASSERT_EQ(session.loops().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const StressLoop& loop = session.loops()[i];
        EXPECT_EQ(loop.number, static_cast<std::int32_t>(i) + 1);
        EXPECT_EQ(loop.invalid_tiles, 0);
        EXPECT_GT(loop.score, 0);
        EXPECT_EQ(loop.clock_mhz, std::optional<double>(3400.0));
        EXPECT_FALSE(loop.temperature_c.has_value());
    }
    EXPECT_EQ(session.verdict(), StressVerdict::stable);
    EXPECT_EQ(session.verdict_text(), "STABLE: 4 loops, 0 errors");
}

TEST_F(StressSessionTest, AnInjectedFaultMakesOnlyTheFirstLoopInvalid) {
    std::int64_t now = 0;
    StressSession session([&now] { return now; });
    StressSettings s = settings(10);
    s.inject_fault = true;
    session.start(s);
    run_to_end(session, now, 4);
    ASSERT_EQ(session.loops().size(), 4u);
    EXPECT_EQ(session.loops()[0].invalid_tiles, 1);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(session.loops()[i].invalid_tiles, 0);
    }
    EXPECT_FALSE(session.loops()[0].clock_mhz.has_value());  // no sensors: n/a, not 0
    EXPECT_EQ(session.verdict(), StressVerdict::unstable);
    EXPECT_EQ(session.verdict_text(), "UNSTABLE: 1 invalid tile in 1 of 4 loops");
}

TEST_F(StressSessionTest, StopEndsAtOnceWithoutCountingTheLoopInProgress) {
    std::int64_t now = 0;
    StressSession session([&now] { return now; });
    session.start(settings(1000));
    while (session.loops().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        session.poll();
    }
    ASSERT_TRUE(session.running());  // the second loop is in progress
    session.stop();
    EXPECT_FALSE(session.running());
    session.poll();
    EXPECT_EQ(session.loops().size(), 1u);
    EXPECT_EQ(session.verdict(), StressVerdict::interrupted);
    EXPECT_EQ(session.verdict_text(), "STABLE: 1 loop, 0 errors");  // of the finished loops
}

}  // namespace
}  // namespace quilvane
