#pragma once

#include <cstdint>

#include "engine/bench/bench_config.h"
#include "ui/app_state.h"

namespace quilvane {

// The configuration of a run the window starts with `threads` threads.
inline BenchConfig window_run_config(const AppState& app, std::int32_t threads) {
    BenchConfig config = app.run_config;
    config.threads = threads;
    return config;
}

}  // namespace quilvane
