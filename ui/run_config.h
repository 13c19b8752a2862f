#pragma once

#include <cstdint>

#include "engine/bench_config.h"

namespace quilvane {

// The configuration of every run the window starts, built afresh for each
// start: the benchmark's fixed one with the given thread count. (Test builds of
// the window link a smaller one instead.)
BenchConfig window_run_config(std::int32_t threads);

}  // namespace quilvane
