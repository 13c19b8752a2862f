// The thread-scaling run: every planned count in turn, points completed as they
// finish, a stop that cancels the point in progress.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/bench/scaling_session.h"

namespace quilvane {
namespace {

BenchConfig tiny_shape() {
    BenchConfig config;
    config.width = 32;
    config.height = 24;
    config.samples_per_pixel = 2;
    config.tile_size = 16;
    return config;
}

// Waits until the session's threads have ended, collecting what finishes.
std::vector<BenchResult> poll_to_end(ScalingSession& session) {
    std::vector<BenchResult> finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (session.busy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const std::optional<BenchResult> r = session.poll()) {
            finished.push_back(*r);
        }
    }
    return finished;
}

TEST(ScalingSession, RunsEachCountOfThePlanValidatedAndMarksSharedCores) {
    BenchmarkRunner clean;
    BenchConfig one = tiny_shape();
    one.threads = 1;
    clean.start(one);
    while (clean.running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<std::uint64_t> digests = image_tile_digests(clean.preview, one.tile_size);
    ScalingSettings settings;
    settings.shape = tiny_shape();
    settings.reference = {one, digests};
    settings.logical_processors = 4;
    settings.physical_cores = 3;

    ScalingSession session;
    session.start(settings);
    ASSERT_TRUE(session.running());
    EXPECT_EQ(session.thread_counts(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    const std::vector<BenchResult> finished = poll_to_end(session);
    EXPECT_FALSE(session.running());
    EXPECT_FALSE(session.stopped());
    ASSERT_EQ(finished.size(), 4u);
    ASSERT_EQ(session.points().size(), 4u);
    ASSERT_EQ(session.results().size(), 4u);
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const ScalingPoint& p = session.points()[i];
        EXPECT_EQ(p.threads, session.thread_counts()[i]);
        EXPECT_EQ(finished[i].threads, p.threads);
        EXPECT_EQ(finished[i].valid, std::optional<bool>(true)) << "point " << i;
        EXPECT_EQ(p.seconds, finished[i].time_seconds);
        EXPECT_EQ(p.shares_cores, p.threads > 3);
    }
    EXPECT_EQ(session.points()[0].speedup, 1.0);
    EXPECT_EQ(session.points()[0].efficiency, 1.0);
    EXPECT_EQ(finished[0].type, BenchMode::single);
    EXPECT_EQ(finished[1].type, BenchMode::multi);
}

// Stop cancels the point in progress: nothing is counted, and a new run can start
// once the cancelled point's threads have ended.
TEST(ScalingSession, StopCancelsThePointInProgressAndCountsNothing) {
    ScalingSettings settings;  // the full image: far from done when stopped
    settings.logical_processors = 2;
    ScalingSession session;
    session.start(settings);
    ASSERT_TRUE(session.running());
    session.stop();
    EXPECT_FALSE(session.running());
    EXPECT_TRUE(session.stopped());
    EXPECT_TRUE(poll_to_end(session).empty());
    EXPECT_FALSE(session.busy());
    EXPECT_TRUE(session.points().empty());

    settings.shape = tiny_shape();
    session.start(settings);
    EXPECT_FALSE(session.stopped());
    EXPECT_EQ(poll_to_end(session).size(), 2u);
    EXPECT_EQ(session.points().size(), 2u);
}

}  // namespace
}  // namespace quilvane
