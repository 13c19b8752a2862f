#include "tests/ui/test_run_config.h"

#include "ui/run_config.h"

namespace quilvane {

namespace {

bool& slow_runs() {
    static bool slow = false;
    return slow;
}

}  // namespace

void test::use_slow_runs(bool slow) {
    slow_runs() = slow;
}

// Fast: 64 x 32 pixels, 1 sample, ends in milliseconds. Slow: the full image,
// which takes minutes, so it is still running when a test cancels it.
BenchConfig window_run_config(std::int32_t threads) {
    if (slow_runs()) {
        return benchmark_config(threads);
    }
    BenchConfig config = benchmark_config(threads);
    config.width = 64;
    config.height = 32;
    config.samples_per_pixel = 1;
    config.max_depth = 8;
    return config;
}

}  // namespace quilvane
