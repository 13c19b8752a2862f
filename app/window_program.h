#pragma once

#include "leaderboard/leaderboard_endpoint.h"

namespace quilvane {

// The desktop program: opens the window, runs the frame loop until the window
// is closed and shuts everything down in order. Returns the process exit code:
// 0 after a normal exit, 1 when the window or its graphics context cannot be
// created. Rankings and submissions go to `leaderboard_endpoint`.
int run_window_program(const LeaderboardEndpoint& leaderboard_endpoint);

}  // namespace quilvane
