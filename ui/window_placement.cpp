/*
 * Fits the scaled window and its frame into the work area, then centres it.
 */
#include "ui/window_placement.h"

#include <algorithm>
#include <cmath>

namespace quilvane {

namespace {

int scaled(int size, float scale) {
    return static_cast<int>(std::lround(static_cast<double>(size) * static_cast<double>(scale)));
}

}  // namespace

ScreenRect place_main_window(const ScreenRect& work_area, float display_scale,
                             const WindowFrame& frame) {
    // A scale the system could not tell (0, negative, NaN) counts as 1.
    const float scale = display_scale > 0.0f ? display_scale : 1.0f;
    // At least 1, so a frame larger than the work area cannot give a zero or negative size.
    const int room_width = std::max(1, work_area.width - frame.left - frame.right);
    const int room_height = std::max(1, work_area.height - frame.top - frame.bottom);
    const int width = std::min(scaled(kMainWindowWidth, scale), room_width);
    const int height = std::min(scaled(kMainWindowHeight, scale), room_height);
    // With room 1904, width 1600 and a left frame of 8, x is 8 + 152 = 160 from the area's edge.
    return ScreenRect{work_area.x + frame.left + (room_width - width) / 2,
                      work_area.y + frame.top + (room_height - height) / 2, width, height};
}

}  // namespace quilvane
