#pragma once

namespace quilvane {

// True when a w x h rectangle at (x, y) with rows `row_pitch` bytes apart is a
// non-empty part of a texture_width x texture_height RGBA8 texture, with whole
// pixels per row and at least one row's worth of pitch.
inline bool preview_rect_fits(int row_pitch, int x, int y, int w, int h, int texture_width,
                              int texture_height) {
    return w > 0 && h > 0 && x >= 0 && y >= 0 && x <= texture_width - w &&
           y <= texture_height - h && row_pitch % 4 == 0 && row_pitch / 4 >= w;
}

}  // namespace quilvane
