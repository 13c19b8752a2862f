#include "engine/bench/benchmark_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "test_image.h"

namespace quilvane {
namespace {

// "%Y-%m-%dT%H:%M:%S": digits, with the separators in their places.
bool is_local_timestamp(const std::string& s) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd";
    if (s.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (shape[i] == 'd' ? !digit : s[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

using namespace std::chrono_literals;

BenchConfig small_config(std::int32_t threads, std::int32_t spp = 4) {
    BenchConfig config = testing::reference_config(threads);
    config.samples_per_pixel = spp;
    return config;
}

void wait_until_idle(const BenchmarkRunner& runner) {
    while (runner.running.load())
        std::this_thread::sleep_for(1ms);
}

// A run big enough to still be going when the test acts on it, yet quick to cancel.
BenchConfig long_config(std::int32_t threads) {
    BenchConfig config = benchmark_config(threads);
    config.samples_per_pixel = 64;
    return config;
}

void wait_for_tiles(const BenchmarkRunner& runner, std::int32_t tiles) {
    while (runner.running.load() && runner.preview.tiles_done.load() < tiles)
        std::this_thread::sleep_for(1ms);
}

TEST(BenchmarkRunner, CompletedRunFillsTheResult) {
    for (const std::int32_t threads : {1, 2, 3}) {
        BenchmarkRunner runner;
        runner.start(small_config(threads));
        wait_until_idle(runner);
        ASSERT_TRUE(runner.result_ready.load());
        const BenchResult& r = runner.result;
        EXPECT_EQ(r.type, threads == 1 ? BenchMode::single : BenchMode::multi);
        EXPECT_EQ(r.threads, threads);
        EXPECT_GT(r.time_seconds, 0.0);
        EXPECT_EQ(r.score, score_for(r.time_seconds));
        EXPECT_TRUE(is_local_timestamp(r.date)) << r.date;
        EXPECT_EQ(runner.preview.tiles_done.load(), runner.preview.tiles_total.load());
    }
}

TEST(BenchmarkRunner, ScoreIsTruncated) {
    EXPECT_EQ(score_for(45.7), 6564);
    EXPECT_EQ(score_for(30.0), 10000);
    EXPECT_EQ(score_for(60.0), 5000);
}

TEST(BenchmarkRunner, ImageIsTheSameForAnyThreadCount) {
    for (const std::int32_t threads : {1, 2, 5}) {
        BenchmarkRunner runner;
        runner.start(testing::reference_config(threads));
        wait_until_idle(runner);
        ASSERT_TRUE(runner.result_ready.load());
        EXPECT_EQ(testing::sha256_hex(testing::rgb_bytes(runner.preview)),
                  testing::reference_rgb_sha256)
            << threads << " threads";
    }
}

TEST(BenchmarkRunner, StartWhileRunningChangesNothing) {
    BenchmarkRunner runner;
    runner.start(long_config(2));
    wait_for_tiles(runner, 1);
    ASSERT_TRUE(runner.running.load());
    runner.start(small_config(1));
    EXPECT_EQ(runner.config().threads, 2);
    EXPECT_EQ(runner.config().width, 1920);
    EXPECT_EQ(runner.preview.width, 1920);
    EXPECT_GT(runner.preview.tiles_done.load(), 0);  // the preview was not cleared
    runner.request_cancel();
    wait_until_idle(runner);
}

// Every tile is whole, untouched, or rendered down to some row and empty below it.
struct TileCensus {
    int whole = 0, partial = 0, untouched = 0, broken = 0;
};

TileCensus census(const BenchmarkRunner& runner, const std::vector<Tile>& tiles) {
    TileCensus c;
    for (const Tile& t : tiles) {
        int rows_done = 0;
        bool gap = false;
        bool broken = false;
        for (int y = t.y; y < t.y + t.h; ++y) {
            int alpha_set = 0;
            for (int x = t.x; x < t.x + t.w; ++x) {
                alpha_set += (runner.preview.load_pixel(x, y) >> 24) == 255 ? 1 : 0;
            }
            if (alpha_set == t.w && !gap) {
                ++rows_done;
            } else if (alpha_set == 0) {
                gap = true;
            } else if (alpha_set > 0 && (gap || alpha_set != t.w)) {
                // A row is written left to right: only the row in progress at the moment
                // of the cancel can be incomplete, and a worker stops before a new row.
                broken = true;
            }
        }
        if (broken)
            ++c.broken;
        else if (rows_done == t.h)
            ++c.whole;
        else if (rows_done == 0)
            ++c.untouched;
        else
            ++c.partial;
    }
    return c;
}

TEST(BenchmarkRunner, CancelStopsWithinARowPerWorkerAndKeepsFinishedRows) {
    const std::int32_t threads = 2;
    BenchmarkRunner runner;
    runner.start(small_config(1));
    wait_until_idle(runner);
    ASSERT_TRUE(runner.result_ready.load());
    const BenchResult previous = runner.result;

    runner.start(long_config(threads));
    EXPECT_FALSE(runner.result_ready.load());  // a new start clears an uncollected result
    wait_for_tiles(runner, 20);
    runner.request_cancel();
    wait_until_idle(runner);

    EXPECT_FALSE(runner.result_ready.load());
    EXPECT_GT(runner.result.time_seconds, 0.0);
    EXPECT_EQ(runner.result.score, previous.score);
    EXPECT_EQ(runner.result.type, previous.type);
    EXPECT_EQ(runner.result.date, previous.date);

    const std::vector<Tile> tiles = make_tile_order(1920, 1080, 16);
    const TileCensus c = census(runner, tiles);
    EXPECT_EQ(c.broken, 0);
    EXPECT_GE(c.whole, 20);
    EXPECT_LE(c.partial, threads);  // at most the tile each worker was in
    EXPECT_GT(c.untouched, 0);
    // Only whole tiles count as done: a tile cut short, with rows or without, is not
    // finished (a check of the finished tiles would find its old pixels).
    EXPECT_EQ(runner.preview.tiles_done.load(), c.whole);
}

TEST(BenchmarkRunner, ClockIsReadOnlyAroundTheWorkers) {
    // At the first reading the scene and tiles are ready and no tile is done; at the
    // second every tile is done, so the workers were created and joined in between.
    struct Reading {
        std::int32_t done, total;
    };
    std::vector<Reading> readings;
    BenchmarkRunner* self = nullptr;
    std::int64_t now = 1'000'000'000;
    BenchmarkRunner runner([&] {
        readings.push_back({self->preview.tiles_done.load(), self->preview.tiles_total.load()});
        now += 2'000'000'000;  // two seconds per reading
        return now;
    });
    self = &runner;
    runner.start(small_config(2));
    wait_until_idle(runner);
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].done, 0);
    EXPECT_EQ(readings[0].total, 24);  // 96 x 54 in tiles of 16
    EXPECT_EQ(readings[1].done, 24);
    EXPECT_EQ(runner.result.time_seconds, 2.0);
    EXPECT_EQ(runner.result.score, 150000);
}

}  // namespace
}  // namespace quilvane

namespace quilvane {
namespace {

// A clock that steps by `step` at every reading, safe to read from any thread.
std::function<double()> stepping_clock(double step) {
    auto readings = std::make_shared<std::atomic<int>>(0);
    return [readings, step] { return step * readings->fetch_add(1); };
}

// A render timed at exactly two seconds.
BenchmarkRunner two_second_runner() {
    auto now = std::make_shared<std::int64_t>(0);
    return BenchmarkRunner([now] { return *now += 2'000'000'000; });
}

struct TrustCase {
    const char* name;
    std::int32_t threads;
    double machine_step, own_step;  // busy seconds added between the two readings
    double percent;
    bool busy;
};

class RunnerJudgesOtherLoad : public ::testing::TestWithParam<TrustCase> {};

TEST_P(RunnerJudgesOtherLoad, FromTheReadingsAroundTheRender) {
    const TrustCase& c = GetParam();
    BenchmarkRunner runner = two_second_runner();
    RunClocks clocks;
    clocks.machine_busy_seconds = [m = stepping_clock(c.machine_step)]() -> std::optional<double> {
        return m();
    };
    clocks.process_cpu_seconds = stepping_clock(c.own_step);
    clocks.logical_processors = 4;
    runner.set_clocks(clocks);
    runner.start(small_config(c.threads, 1));
    wait_until_idle(runner);
    ASSERT_TRUE(runner.result_ready.load());
    ASSERT_TRUE(runner.result.other_load_percent.has_value());
    EXPECT_NEAR(*runner.result.other_load_percent, c.percent, 1e-9);
    EXPECT_EQ(runner.result.busy, c.busy);
    EXPECT_TRUE(runner.result.timer_ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerJudgesOtherLoad,
                         ::testing::Values(TrustCase{"single_clean", 1, 2.05, 2.0, 2.5, false},
                                           TrustCase{"single_busy", 1, 2.96, 2.0, 48.0, true},
                                           // Four processors: 3 % of the machine is 12 % of one.
                                           TrustCase{"multi_clean", 4, 8.2, 8.0, 10.0, false},
                                           TrustCase{"multi_busy", 4, 9.0, 8.0, 50.0, true}),
                         [](const ::testing::TestParamInfo<TrustCase>& tested) {
                             return tested.param.name;
                         });

TEST(BenchmarkRunnerTrust, WithoutClocksNothingIsJudged) {
    BenchmarkRunner runner;
    runner.start(small_config(2, 1));
    wait_until_idle(runner);
    ASSERT_TRUE(runner.result_ready.load());
    EXPECT_FALSE(runner.result.other_load_percent.has_value());
    EXPECT_FALSE(runner.result.busy);
    EXPECT_TRUE(runner.result.timer_ok);
}

TEST(BenchmarkRunnerTrust, WorkersBusierThanTheTimerAllowsFailTheTimerCheck) {
    for (const std::int32_t threads : {1, 2}) {
        BenchmarkRunner runner = two_second_runner();
        RunClocks clocks;
        // Every worker reads this twice, so each reports ten seconds or more of
        // processor time in a render its timer says took two.
        clocks.thread_cpu_seconds = stepping_clock(10.0);
        runner.set_clocks(clocks);
        runner.start(small_config(threads, 1));
        wait_until_idle(runner);
        ASSERT_TRUE(runner.result_ready.load()) << threads;
        EXPECT_FALSE(runner.result.timer_ok) << threads;
    }
}

TEST(BenchmarkRunnerTrust, WallClockAheadOfTheTimerFailsTheTimerCheck) {
    BenchmarkRunner runner = two_second_runner();
    RunClocks clocks;
    clocks.wall_seconds = stepping_clock(30.0);
    runner.set_clocks(clocks);
    runner.start(small_config(1, 1));
    wait_until_idle(runner);
    ASSERT_TRUE(runner.result_ready.load());
    EXPECT_FALSE(runner.result.timer_ok);
}

// The date in universal time, by the C library's own calendar.
std::string universal_date(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    char text[32];
    const std::size_t n =
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::gmtime(&seconds));
    return std::string(text, n);
}

TEST(BenchmarkRunnerDate, TheProgramsLocalClockDatesTheRun) {
    BenchmarkRunner runner;
    RunClocks clocks;
    clocks.local_date = [] { return std::string("2026-04-19T14:03:22"); };
    runner.set_clocks(clocks);
    runner.start(small_config(1, 1));
    wait_until_idle(runner);
    ASSERT_TRUE(runner.result_ready.load());
    EXPECT_EQ(runner.result.date, "2026-04-19T14:03:22");
}

TEST(BenchmarkRunnerDate, WithoutALocalClockTheRunIsDatedInUniversalTime) {
    BenchmarkRunner runner;
    const auto before = std::chrono::system_clock::now();
    runner.start(small_config(1, 1));
    wait_until_idle(runner);
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(runner.result_ready.load());
    // The fixed-width form orders as the times do.
    EXPECT_GE(runner.result.date, universal_date(before));
    EXPECT_LE(runner.result.date, universal_date(after));
    EXPECT_TRUE(is_local_timestamp(runner.result.date)) << runner.result.date;
}

}  // namespace
}  // namespace quilvane
