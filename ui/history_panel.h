#pragma once

#include "ui/app_state.h"

namespace quilvane {

// The RESULTS HISTORY panel: the local runs newest first, each with a delete
// button, and "Clear History" behind a confirmation. Every change is saved at
// once; clearing also zeroes both shown scores.
void draw_history_panel(AppState& app);

}  // namespace quilvane
