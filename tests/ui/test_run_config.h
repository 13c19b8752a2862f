#pragma once

#include "ui/app_state.h"

namespace quilvane::test {

// The run configuration the panels use in these tests: a small image that
// renders in milliseconds, or, when `slow`, the full image, which takes minutes
// and so is still running when a test cancels it.
void use_slow_runs(AppState& app, bool slow);
// Runs that last a few dozen frames (a fifth of a second or so): long enough
// for the panels to see each half of Run Both, short enough for a unit test.
void use_medium_runs(AppState& app);

}  // namespace quilvane::test
