/*
 * Builds a run configuration from a thread count through benchmark_config.
 */
#include "ui/run_config.h"

namespace quilvane {

BenchConfig window_run_config(std::int32_t threads) {
    return benchmark_config(threads);
}

}  // namespace quilvane
