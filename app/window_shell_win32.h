#pragma once

#include <windows.h>

#include <memory>

#include "ui/window_shell.h"

namespace quilvane {

// Opens the main window (Win32, Direct3D 11 swap chain) with per-monitor DPI
// awareness, centred on the primary screen and shown with `show_command`.
// Null when the window or the graphics device cannot be created.
std::unique_ptr<WindowShell> open_window_shell(HINSTANCE instance, int show_command);

}  // namespace quilvane
