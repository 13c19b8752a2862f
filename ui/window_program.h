#pragma once

#include <memory>

#include "engine/bench/bench_config.h"
#include "leaderboard/leaderboard_endpoint.h"
#include "ui/app_state.h"
#include "ui/window_shell.h"

namespace quilvane {

// The desktop program in an opened shell: runs the window until it is closed
// and shuts everything down in order. Returns the process exit code: 0 after a
// normal exit, 1 when the shell is null (its window or graphics device could
// not be created). Rankings and submissions go to `leaderboard_endpoint`; runs
// render `run_config` (a test build's window chooses a shorter one).
// `open_url` opens a result page in the user's browser (the program's platform code).
int run_window_program(std::unique_ptr<WindowShell> shell,
                       const LeaderboardEndpoint& leaderboard_endpoint,
                       const BenchConfig& run_config = benchmark_config(1),
                       UrlOpener open_url = {});

// The same for an AppState made by the caller, which must outlive the call;
// the run thread is joined when the caller destroys it, after the window is gone.
// Start-up: GUI context, theme, the shell's backends, start_up_app_state. Then
// the frame loop; then the shutdown: the run is told to stop, the window is
// hidden, the leaderboard requests are abandoned, the backends and the GUI
// context end, the device's objects are released, the window is closed.
void run_window_session(WindowShell& shell, AppState& app);

}  // namespace quilvane
