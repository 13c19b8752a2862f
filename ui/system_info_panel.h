#pragma once

#include "ui/app_state.h"

struct ImFont;

namespace quilvane {

// The SYSTEM INFO panel: the machine description as label and value rows,
// values in `value_font` (may be null).
void draw_system_info_panel(AppState& app, ImFont* value_font);

}  // namespace quilvane
