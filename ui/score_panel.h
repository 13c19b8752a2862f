#pragma once

#include "ui/app_state.h"

struct ImFont;

namespace quilvane {

// The SCORE panel: the shown single-core and multi-core scores in `font` (may
// be null), then the history's best scores.
void draw_score_panel(AppState& app, ImFont* font);

}  // namespace quilvane
