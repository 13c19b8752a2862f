#pragma once

#include "ui/app_state.h"
#include "ui/window_shell.h"

namespace quilvane {

// The frame loop, paced by FramePacer: between frames the shell waits for
// events until the next frame is due, and input brings that frame forward. A
// hidden window's frames run the panels' logic (a run's result is still
// collected, Run Both still goes on) but are not presented. Returns when the
// shell reports that the window was closed, without starting another frame.
void run_frame_loop(WindowShell& shell, AppState& app);

}  // namespace quilvane
