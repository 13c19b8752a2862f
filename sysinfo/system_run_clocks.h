#pragma once

#include "engine/bench/run_clocks.h"

namespace quilvane {

// The run clocks of this machine: the system's busy time (the CPU sampler's
// source), this process's and the calling thread's processor time, the wall clock and
// the local date.
RunClocks system_run_clocks();

}  // namespace quilvane
