#pragma once

#include <memory>

#include "ui/window_shell.h"

namespace quilvane {

// Opens the main window (GLFW, OpenGL 3.3 core context), placed on the
// primary monitor (place_main_window) and shown. Null when the window system, the window or its
// context cannot be had; GLFW's reason is printed to the standard error.
std::unique_ptr<WindowShell> open_window_shell();

}  // namespace quilvane
