#pragma once

#include "ui/app_state.h"

namespace quilvane {

// Moves the scaling run on: keeps a finished point in the history and starts the
// next. Called every frame, whichever tab is shown.
void step_scaling_run(AppState& app);

// The "Scaling" tab: Start and Stop, a row per thread count (time, score, speed-up,
// efficiency, where threads share cores), the machine's processor classes and a plot
// of the speed-up against the threads beside the ideal line.
void draw_scaling_panel(AppState& app);

}  // namespace quilvane
