#pragma once

#include "ui/app_state.h"

namespace quilvane {

// The whole window, once per frame between NewFrame and Render: the header
// line, then three bordered columns (machine, controls and score; preview,
// progress and CPU graph; history and leaderboard tabs), and the stability
// and scaling windows when the header's buttons have opened them.
void draw_main_layout(AppState& app);

}  // namespace quilvane
