#pragma once

#include <cstdint>
#include <optional>

#include "sysinfo/logical_processors.h"  // the thread count of a multi-core run
#include "ui/app_state.h"

namespace quilvane {

// The BENCHMARK panel: collects a finished run (score, history, submission),
// then draws the Single-Core, Multi-Core and Run Both buttons and, during a run,
// Cancel.
void draw_benchmark_panel(AppState& app);

// Starts a run with the given thread count on a fresh preview texture. Callers
// call it only while no run is in progress.
void start_run(AppState& app, std::int32_t threads);

// Appends a finished run to the history (saved at once) and submits it to the
// leaderboard; a run whose image was found wrong is neither. `energy_joules`: the
// package energy it used, when known.
void record_result(AppState& app, const BenchResult& r,
                   std::optional<double> energy_joules = std::nullopt);

}  // namespace quilvane
