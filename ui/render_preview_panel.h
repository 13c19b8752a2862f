#pragma once

#include <imgui.h>

#include "ui/app_state.h"

namespace quilvane {

// The RENDER PREVIEW panel: uploads the tiles of the runner's image that have
// finished since the last frame and shows the preview texture fitted to the column, or a
// placeholder before the first run.
void draw_render_preview(AppState& app);

// Size and left offset of the preview image in a panel whose available region
// is `avail`: as wide as the column allows (less a 16-pixel margin) unless the
// height limit (65 % of the available height less 40 pixels) is reached first,
// centred horizontally.
struct PreviewFit {
    float width;
    float height;
    float pad;  // move right by this much when positive
};
PreviewFit fit_preview(float aspect, ImVec2 avail);

}  // namespace quilvane
