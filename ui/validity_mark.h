#pragma once

#include "ui/app_state.h"

namespace quilvane {

// Under the scores: whether the last finished run's image was checked and right
// ("validated"), or a red line saying the processor computed a wrong image. Nothing
// for a run that could not be checked, and nothing during a run.
void draw_validity_mark(const AppState& app);

}  // namespace quilvane
