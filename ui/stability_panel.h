#pragma once

#include "ui/app_state.h"

namespace quilvane {

// Moves the stability test on: records a finished loop and starts the next. Called
// every frame, whichever tab is shown.
void step_stability_test(AppState& app);

// The "Stability" tab: the duration choice, Start and Stop, a row per loop, a plot of
// score and clock per loop, and the verdict.
void draw_stability_panel(AppState& app);

}  // namespace quilvane
