#include "ui/render_preview_panel.h"

#include <algorithm>
#include <cstddef>

#include "ui/palette.h"

namespace quilvane {

namespace {

constexpr float kAreaShare = 0.65f;   // of the available height
constexpr float kSideMargin = 16.0f;  // subtracted from the width
constexpr float kFootMargin = 40.0f;  // subtracted from the area height
constexpr float kRounding = 4.0f;
constexpr const char* kPlaceholderText = "Start a benchmark to render";
constexpr const char* kStressText = "Stability test running";
constexpr const char* kScalingText = "Scaling run in progress";

// Copies the tiles finished since the last frame straight from the runner's
// image: no worker writes a finished tile any more, so it is read without a
// copy, and the frame after the run takes every tile that finished late.
void upload_finished_tiles(AppState& app) {
    const PreviewImage& preview = app.runner.preview;
    const auto row_words = static_cast<std::size_t>(preview.width);
    Tile tile;
    while (preview.finished_tile(app.preview_tiles_uploaded, tile)) {
        const std::uint32_t* first = preview.words() +
                                     static_cast<std::size_t>(tile.y) * row_words +
                                     static_cast<std::size_t>(tile.x);
        app.gpu->upload_rect(first, preview.width * 4, tile.x, tile.y, tile.w, tile.h);
        ++app.preview_tiles_uploaded;
    }
}

void draw_placeholder(ImVec2 avail, float area_h, const char* message) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 size(avail.x - kSideMargin, area_h - kFootMargin);
    const ImVec2 p1(p0.x + size.x, p0.y + size.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p0, p1, IM_COL32(10, 10, 10, 255), kRounding);
    draw->AddRect(p0, p1, IM_COL32(32, 32, 32, 255), kRounding, 0, 1.0f);
    const ImVec2 text = ImGui::CalcTextSize(message);
    ImGui::SetCursorScreenPos(
        ImVec2(p0.x + (size.x - text.x) * 0.5f, p0.y + (size.y - text.y) * 0.5f));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(IM_COL32(64, 64, 64, 255)), "%s", message);
    ImGui::SetCursorScreenPos(p0);
    ImGui::Dummy(size);
}

}  // namespace

PreviewFit fit_preview(float aspect, ImVec2 avail) {
    const float area_h = avail.y * kAreaShare;
    const float max_w = avail.x - kSideMargin;
    const float max_h = area_h - kFootMargin;
    float h = max_w / aspect;
    const float w = h > max_h ? aspect * max_h : max_w;
    h = std::min(h, max_h);
    return PreviewFit{w, h, (avail.x - w) * 0.5f};
}

void draw_render_preview(AppState& app) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float area_h = avail.y * kAreaShare;

    ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
    ImGui::Text("RENDER PREVIEW");
    ImGui::PopStyleColor();
    ImGui::Separator();

    if (app.gpu != nullptr) {
        upload_finished_tiles(app);
    }

    // The stability test and the scaling run render on runners of their own, out of
    // this preview: an earlier run's image would pass for theirs.
    if (app.stress.running()) {
        draw_placeholder(avail, area_h, kStressText);
        return;
    }
    if (app.scaling.running()) {
        draw_placeholder(avail, area_h, kScalingText);
        return;
    }
    if (app.gpu != nullptr && app.gpu->has_texture()) {
        const float aspect =
            static_cast<float>(app.gpu->width()) / static_cast<float>(app.gpu->height());
        const PreviewFit fit = fit_preview(aspect, avail);
        if (fit.pad > 0) {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + fit.pad);
        }
        ImGui::Image(ImTextureRef(app.gpu->texture_view()), ImVec2(fit.width, fit.height),
                     ImVec2(0, 0), ImVec2(1, 1));
        return;
    }
    draw_placeholder(avail, area_h, kPlaceholderText);
}

}  // namespace quilvane
