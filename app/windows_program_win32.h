#pragma once

#include <windows.h>

namespace quilvane {

// The desktop program on Windows: registers the window class, opens the main
// window on a Direct3D 11 swap chain, runs the frame loop until the window is
// closed and shuts everything down in order. Returns the process exit code: 0
// after a normal exit, 1 when the window or the graphics device cannot be
// created.
int run_windows_program(HINSTANCE instance, int show_command);

}  // namespace quilvane
