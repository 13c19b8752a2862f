// The whole benchmark image against the compiled-in table: a full render at the
// fixed settings on every hardware thread (about a minute on two cores).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/bench/benchmark_runner.h"

namespace quilvane {
namespace {

TEST(FullImage, EveryTileOfAStandardRunMatchesTheTable) {
    const auto threads =
        static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    BenchmarkRunner runner;
    runner.start(benchmark_config(threads));
    while (runner.running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(runner.result_ready.load());
    EXPECT_EQ(runner.result.valid, std::optional<bool>(true));
    EXPECT_EQ(runner.result.invalid_tiles, 0);
    // The check's cost beside the render's, for the record (not a pass condition).
    std::printf("render %.3f s on %d threads, check %.4f s (%.3f %% of the render)\n",
                runner.result.time_seconds, threads, runner.result.validation_seconds,
                100.0 * runner.result.validation_seconds / runner.result.time_seconds);
}

}  // namespace
}  // namespace quilvane
