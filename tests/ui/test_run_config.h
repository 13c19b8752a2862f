#pragma once

#include "engine/bench_config.h"

namespace quilvane::test {

// The run configuration the panels use in these tests: a small image that
// renders in milliseconds, unless a test asks for a slower one.
void use_slow_runs(bool slow);

}  // namespace quilvane::test
