#pragma once

#include "engine/bench/bench_config.h"
#include "engine/bench/benchmark_runner.h"

namespace quilvane {

// Starts `config` on `runner` and waits for the run's end without showing
// progress, cancelling it when the user interrupts (Ctrl+C). True when the run
// finished and its result is ready; false when it was interrupted.
bool run_to_end(BenchmarkRunner& runner, const BenchConfig& config);

}  // namespace quilvane
