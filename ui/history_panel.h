#pragma once

#include "ui/app_state.h"

namespace quilvane {

// The RESULTS HISTORY panel: the local runs newest first, each with a delete
// button, and "Clear History" behind a confirmation. Every change is saved at
// once; clearing also zeroes both shown scores. Runs of an older score version
// show their score in grey, with a note under the table.
void draw_history_panel(AppState& app);

inline constexpr const char* kOlderVersionsNote =
    "Grey scores: an older score version, not counted as best.";

}  // namespace quilvane
