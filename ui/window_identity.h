#pragma once

#include <array>
#include <string>

namespace quilvane {

// How the program's window presents itself, the same in both shells and in the
// layout's header.

// "v2.0": "v" and the program's release number, its version without the build
// suffix that follows a "+".
std::string version_label();

// The main window's title, "Quilvane v2.0 - CPU Benchmark".
std::string window_title();

// What each frame is cleared to before the panels are drawn: the theme's window grey.
inline constexpr std::array<float, 4> kClearColour{0.051f, 0.051f, 0.051f, 1.0f};

}  // namespace quilvane
