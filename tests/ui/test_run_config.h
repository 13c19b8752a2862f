#pragma once

#include "engine/bench_config.h"

namespace quilvane::test {

// The run configuration the panels use in these tests: a small image that
// renders in milliseconds, unless a test asks for a slower one.
void use_slow_runs(bool slow);
// Runs that last a few dozen frames (a fifth of a second or so): long enough
// for the panels to see each half of Run Both, short enough for a unit test.
void use_medium_runs();

}  // namespace quilvane::test
