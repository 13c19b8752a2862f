#pragma once

#include "ui/app_state.h"

namespace quilvane {

// Under the scores: whether the last finished run's image was checked and right
// ("validated"), or a red line saying the processor computed a wrong image or that
// the run's timer failed its check; and a yellow note when other programs kept the
// machine busy. Nothing for a clean run that could not be checked, nothing during a run.
// Each half of Run Both has its own lines; every line wraps at the column's edge.
// Above them, at all times, a grey note when the power policy holds the processor back.
void draw_validity_mark(const AppState& app);

}  // namespace quilvane
