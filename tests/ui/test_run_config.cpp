/*
 * Sets the configuration for the tests' runs, replacing it whole with benchmark_config(1) before
 * any shrinking, so no value from an earlier call is left behind.
 */
#include "tests/ui/test_run_config.h"

namespace quilvane {

void test::use_slow_runs(AppState& app, bool slow) {
    app.run_config = benchmark_config(1);
    if (!slow) {
        app.run_config.width = 64;
        app.run_config.height = 32;
        app.run_config.samples_per_pixel = 1;
        app.run_config.max_depth = 8;
    }
}

void test::use_medium_runs(AppState& app) {
    app.run_config = benchmark_config(1);
    app.run_config.width = 192;
    app.run_config.height = 108;
    app.run_config.samples_per_pixel = 4;
}

}  // namespace quilvane
