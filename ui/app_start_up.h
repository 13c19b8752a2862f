#pragma once

#include "ui/app_state.h"
#include "ui/fonts.h"
#include "ui/gpu_backend.h"

namespace quilvane {

// The start-up steps that follow the GUI context and backends, the same for every
// shell: preview backend, fonts and DPI scale, the machine description, the history
// with the two shown scores, then the first two leaderboard fetches.
void start_up_app_state(AppState& app, IGpuBackend& gpu, unsigned dpi, const FontFiles& font_files);

}  // namespace quilvane
