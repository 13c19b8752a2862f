// The command line's benchmark: the plan's runs in order, each finished run handed
// out once with its checks, repeats until stable within the time limit, and a stop
// that ends the session with the run it cut short.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/bench/benchmark_session.h"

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

// Everything the session tells its observer, in order.
class RecordingObserver final : public RunObserver {
  public:
    void run_starting(const SessionStep& step) override {
        started.push_back(step);
        ++open;
    }
    void run_progress(bool running, const RunProgress& progress) override {
        EXPECT_EQ(open, 1) << "progress outside a run";
        if (!running) {
            last_total = progress.tiles_total;
        }
    }
    void run_ended(bool completed) override {
        ended.push_back(completed);
        --open;
    }

    std::vector<SessionStep> started;
    std::vector<bool> ended;
    int open = 0;
    std::int32_t last_total = 0;
};

// Polls until the session has ended (within a deadline), collecting what it hands out.
std::vector<SessionRun> poll_to_end(BenchmarkSession& session) {
    std::vector<SessionRun> finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (session.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const std::optional<SessionRun> run = session.poll()) {
            finished.push_back(*run);
        }
    }
    EXPECT_FALSE(session.running()) << "the session did not end in time";
    return finished;
}

// The digests of the tiny image, rendered once.
std::vector<std::uint64_t> tiny_digests() {
    BenchmarkRunner clean;
    BenchConfig one = tiny_shape();
    one.threads = 1;
    clean.start(one);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (clean.running.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return image_tile_digests(clean.preview, one.tile_size);
}

TEST(BenchmarkSession, RunsEachTestItsCountOfTimesInOrderAndHandsOutEachRunOnce) {
    BenchmarkPlan plan;
    plan.shape = tiny_shape();
    plan.tests = {1, 2};
    plan.runs = 2;
    RecordingObserver observer;
    BenchmarkSession session(observer);
    session.start(plan);
    ASSERT_TRUE(session.running());
    EXPECT_EQ(session.thread_counts(), (std::vector<std::int32_t>{1, 1, 2, 2}));

    const std::vector<SessionRun> runs = poll_to_end(session);
    EXPECT_FALSE(session.interrupted());
    EXPECT_FALSE(session.cancelled_run().has_value());
    ASSERT_EQ(runs.size(), 4u);
    const std::int32_t threads[] = {1, 1, 2, 2};
    const std::int32_t index[] = {1, 2, 1, 2};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].result.threads, threads[i]) << i;
        EXPECT_EQ(runs[i].result.type, bench_mode_for(threads[i])) << i;
        EXPECT_EQ(runs[i].step.index, index[i]) << i;
        EXPECT_EQ(runs[i].step.count, 2) << i;
        EXPECT_FALSE(runs[i].step.warm_up);
        EXPECT_TRUE(runs[i].counts) << i;
    }
    ASSERT_EQ(observer.started.size(), 4u);
    EXPECT_EQ(observer.ended, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(observer.open, 0);
    EXPECT_EQ(observer.last_total, 4);  // 32x24 in tiles of 16
    EXPECT_EQ(session.image().width, 32);
    EXPECT_TRUE(session.stop_reasons().empty());
}

// A run whose image is wrong is handed out all the same, marked as not counting;
// the next run is checked afresh.
TEST(BenchmarkSession, MarksARunWithAWrongImageAsNotCounting) {
    const std::vector<std::uint64_t> digests = tiny_digests();
    BenchmarkPlan plan;
    plan.shape = tiny_shape();
    plan.reference = {tiny_shape(), digests};
    plan.tests = {1};
    plan.runs = 2;
    plan.inject_fault = true;
    RecordingObserver observer;
    BenchmarkSession session(observer);
    session.start(plan);
    const std::vector<SessionRun> runs = poll_to_end(session);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].result.valid, std::optional<bool>(false));
    EXPECT_FALSE(runs[0].counts);
    EXPECT_EQ(runs[1].result.valid, std::optional<bool>(true));
    EXPECT_TRUE(runs[1].counts);
}

// Repeated until stable: each test starts with an untimed warm-up that is never
// handed out, and stops repeating when the next run would pass its share of the
// time limit (the clock here jumps a minute at every reading).
TEST(BenchmarkSession, RepeatsEachTestAfterAWarmUpUntilItsShareOfTheTimeIsUsed) {
    BenchmarkPlan plan;
    plan.shape = tiny_shape();
    plan.tests = {1, 2};
    plan.runs = 0;
    plan.time_limit_seconds = 60.0;
    std::atomic<std::int64_t> now{0};
    RecordingObserver observer;
    BenchmarkSession session(observer, [&now] { return now += 60'000'000'000LL; });
    session.start(plan);
    EXPECT_TRUE(session.thread_counts().empty()) << "the warm-up is not one of the runs";

    const std::vector<SessionRun> runs = poll_to_end(session);
    EXPECT_FALSE(session.interrupted());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].result.threads, 1);
    EXPECT_EQ(runs[1].result.threads, 2);
    EXPECT_EQ(runs[0].step.count, 0);
    EXPECT_EQ(runs[0].step.index, 1);
    EXPECT_EQ(session.thread_counts(), (std::vector<std::int32_t>{1, 2}));
    ASSERT_EQ(session.stop_reasons().size(), 2u);
    EXPECT_EQ(session.stop_reasons()[0], std::make_pair(BenchMode::single, StopReason::time_limit));
    EXPECT_EQ(session.stop_reasons()[1], std::make_pair(BenchMode::multi, StopReason::time_limit));
    ASSERT_EQ(observer.started.size(), 4u);
    EXPECT_TRUE(observer.started[0].warm_up);
    EXPECT_FALSE(observer.started[1].warm_up);
    EXPECT_TRUE(observer.started[2].warm_up);
    EXPECT_EQ(observer.started[2].threads, 2);
}

// A stop cancels the run in progress: nothing is handed out, the session ends
// interrupted and names the run it cut short.
TEST(BenchmarkSession, StopEndsTheSessionWithTheRunItCutShort) {
    BenchmarkPlan plan;  // the full image: far from done when stopped
    plan.tests = {1, 2};
    plan.runs = 3;
    RecordingObserver observer;
    BenchmarkSession session(observer);
    session.start(plan);
    session.stop();
    const std::vector<SessionRun> runs = poll_to_end(session);
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(session.interrupted());
    ASSERT_TRUE(session.cancelled_run().has_value());
    EXPECT_EQ(session.cancelled_run()->threads, 1);
    EXPECT_LT(session.cancelled_run()->tiles_done, session.cancelled_run()->tiles_total);
    EXPECT_EQ(observer.ended, (std::vector<bool>{false}));
    // A new session can start once the cancelled run's threads have ended.
    plan.shape = tiny_shape();
    plan.runs = 1;
    session.start(plan);
    EXPECT_TRUE(session.running());
    EXPECT_FALSE(session.interrupted());
    EXPECT_EQ(poll_to_end(session).size(), 2u);
}

// A stop that comes between two runs (while the owner records the last one) ends
// the session: the next run is cut short before it starts.
TEST(BenchmarkSession, StopBetweenRunsCancelsTheNextOne) {
    BenchmarkPlan plan;
    plan.shape = tiny_shape();
    plan.tests = {1};
    plan.runs = 3;
    RecordingObserver observer;
    BenchmarkSession session(observer);
    session.start(plan);
    std::optional<SessionRun> first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!first && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        first = session.poll();
    }
    ASSERT_TRUE(first.has_value());
    session.stop();
    EXPECT_TRUE(poll_to_end(session).empty());
    EXPECT_TRUE(session.interrupted());
    ASSERT_TRUE(session.cancelled_run().has_value());
    EXPECT_EQ(session.cancelled_run()->tiles_done, 0);
    EXPECT_EQ(session.cancelled_run()->tiles_total, 4);
    EXPECT_EQ(observer.started.size(), 1u);
    EXPECT_EQ(observer.ended, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace quilvane
