#pragma once

#include "ui/app_state.h"

struct ImFont;

namespace quilvane {

// Under the preview: tiles done, percentage and elapsed time in `font` (may be
// null) while a run is in progress or after one has rendered tiles, and the
// progress bar, every frame.
void draw_progress_line(AppState& app, ImFont* font);

}  // namespace quilvane
