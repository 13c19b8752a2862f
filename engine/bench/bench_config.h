#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/bench/bench_mode.h"

namespace quilvane {

// The parameters of one run.
struct BenchConfig {
    std::int32_t samples_per_pixel = 128;
    std::int32_t max_depth = 50;
    std::int32_t tile_size = 16;
    std::int32_t threads = 1;
    std::int32_t width = 1920;
    std::int32_t height = 1080;
};

// The benchmark's fixed configuration with the given thread count.
inline BenchConfig benchmark_config(std::int32_t threads) {
    BenchConfig config;
    config.threads = threads;
    return config;
}

// The outcome of the last completed run.
struct BenchResult {
    BenchMode type = BenchMode::single;
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::string date;  // local time, "%Y-%m-%dT%H:%M:%S"
    // Whether every tile matched the reference digests; empty when the configuration
    // has no reference (not validated).
    std::optional<bool> valid;
    std::int32_t invalid_tiles = 0;
    double validation_seconds = 0.0;  // time spent checking, outside the timed render
    // Other programs' processor time during the render, in percent of one logical
    // processor; empty when the machine's times were not available.
    std::optional<double> other_load_percent;
    bool busy = false;  // other programs used enough to have moved the score
    // False when the elapsed time is impossible for the work the workers did: the
    // timer cannot be trusted, so the run measures nothing.
    bool timer_ok = true;
};

}  // namespace quilvane
