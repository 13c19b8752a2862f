#include "ui/run_config.h"

namespace quilvane {

// The full image at 8 samples per pixel and a shallow depth: a run takes
// seconds, long enough to watch it grow and to cancel it.
BenchConfig window_run_config(std::int32_t threads) {
    BenchConfig config = benchmark_config(threads);
    config.samples_per_pixel = 8;
    config.max_depth = 8;
    return config;
}

}  // namespace quilvane
