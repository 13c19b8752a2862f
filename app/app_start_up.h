#pragma once

#include "app/app_state.h"
#include "app/gpu_backend.h"

namespace quilvane {

// The start-up steps that follow the GUI context and backends, the same for every
// shell: preview backend, fonts and DPI scale, the machine description, the history
// with the two shown scores, then the first two leaderboard fetches.
void start_up_app_state(AppState& app, IGpuBackend& gpu, unsigned dpi);

}  // namespace quilvane
