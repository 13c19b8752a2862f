#include "tests/ui/test_run_config.h"

#include "ui/run_config.h"

namespace quilvane {

namespace {

enum class RunLength { fast, medium, slow };

RunLength& run_length() {
    static RunLength length = RunLength::fast;
    return length;
}

}  // namespace

void test::use_slow_runs(bool slow) {
    run_length() = slow ? RunLength::slow : RunLength::fast;
}

void test::use_medium_runs() {
    run_length() = RunLength::medium;
}

// Fast: 64 x 32 pixels, 1 sample, ends in milliseconds. Medium: 192 x 108, 4
// samples. Slow: the full image, which takes minutes, so it is still running
// when a test cancels it.
BenchConfig window_run_config(std::int32_t threads) {
    BenchConfig config = benchmark_config(threads);
    switch (run_length()) {
        case RunLength::slow:
            return config;
        case RunLength::medium:
            config.width = 192;
            config.height = 108;
            config.samples_per_pixel = 4;
            return config;
        case RunLength::fast:
            break;
    }
    config.width = 64;
    config.height = 32;
    config.samples_per_pixel = 1;
    config.max_depth = 8;
    return config;
}

}  // namespace quilvane
