/*
 * Turns the runner's tile counters, clock and cancel flag into one text line and a bar drawn by
 * hand on the window's draw list. The counters are read once per call, so the text and the bar
 * show the same fraction. Nothing in the runner is changed. The running and cancel flags together
 * pick one of three bar states, which sets the fill colour and decides whether a highlight moves
 * across it.
 */
#include "ui/progress_line.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/font_scope.h"

namespace quilvane {

namespace {

constexpr float kBarHeight = 20.0f;
constexpr float kBarRightMargin = 8.0f;
constexpr float kHighlightWidth = 40.0f;
constexpr float kRounding = 4.0f;
constexpr ImVec4 kTextColour{0.7f, 0.7f, 0.7f, 1.0f};
// A cancelled run's part-filled bar: not the finished run's teal.
constexpr ImU32 kCancelledGrey = IM_COL32(72, 72, 72, 255);

enum class BarState { running, finished, cancelled };

void draw_bar(float fraction, BarState state) {
    const bool running = state == BarState::running;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float bar_w = ImGui::GetContentRegionAvail().x - kBarRightMargin;
    const float bottom = p0.y + kBarHeight;
    ImDrawList* draw = ImGui::GetWindowDrawList();

    draw->AddRectFilled(p0, ImVec2(p0.x + bar_w, bottom), IM_COL32(21, 21, 21, 255), kRounding);
    // At 0 nothing is filled in any state, so the finished state passed before a first run shows
    // as an empty bar.
    if (fraction > 0) {
        const float fill_w = bar_w * fraction;
        const ImU32 fill = running                       ? IM_COL32(0, 212, 170, 255)
                           : state == BarState::finished ? IM_COL32(0, 160, 128, 255)
                                                         : kCancelledGrey;
        draw->AddRectFilled(p0, ImVec2(p0.x + fill_w, bottom), fill, kRounding);
        if (running) {
            // A highlight sweeping the filled part twice a second, brightest
            // half-way.
            const float u = static_cast<float>(std::fmod(ImGui::GetTime() * 2.0, 1.0));
            const float x0 = p0.x + u * fill_w;
            // Cut at the end of the fill, so the highlight does not spill over the unfilled part.
            const float x1 = std::min(x0 + kHighlightWidth, p0.x + fill_w);
            // Opacity is 0 at the left end and 40 half-way: u = 0.25 gives 40 - 0.25 * 80 = 20.
            const int alpha = static_cast<int>(40.0f - std::fabs(u - 0.5f) * 80.0f);
            draw->AddRectFilled(ImVec2(x0, p0.y), ImVec2(x1, bottom),
                                IM_COL32(255, 255, 255, alpha), kRounding);
        }
    }
    draw->AddRect(p0, ImVec2(p0.x + bar_w, bottom), IM_COL32(48, 48, 48, 255), kRounding, 0, 1.0f);
    // Draw-list shapes take no room in ImGui's layout; this reserves the bar's area for what
    // follows.
    ImGui::Dummy(ImVec2(bar_w, kBarHeight));
}

}  // namespace

void draw_progress_line(AppState& app, ImFont* font) {
    ImGui::Spacing();
    ImGui::Spacing();

    const bool running = app.runner.running.load();
    const PreviewImage& preview = app.runner.preview;
    const std::int32_t tiles_done = preview.tiles_done.load();
    const std::int32_t tiles_total = preview.tiles_total.load();
    // A total of 0 would divide by zero, so it counts as no progress; 45 of 180 tiles give 0.25,
    // printed as 25.0%.
    const float fraction =
        tiles_total != 0 ? static_cast<float>(tiles_done) / static_cast<float>(tiles_total) : 0.0f;
    // Until the run thread has started this run's clock, its start time is an
    // earlier run's (or none): the render has not begun, so 0.
    const bool clock_started = app.runner.start_time() > app.run_requested_ns;
    const double elapsed = running ? (clock_started ? app.runner.live_elapsed_seconds() : 0.0)
                                   : app.runner.result.time_seconds;

    // The runner keeps its cancel flag until the next run starts.
    const bool cancelled = !running && app.runner.cancel.load();
    // A run cancelled before its first tile still gets the text, which is where the word Cancelled
    // appears.
    if (running || fraction > 0 || cancelled) {
        const FontScope figures(font);
        char text[128];
        std::snprintf(text, sizeof text, "%d / %d tiles  |  %.1f%%  |  %.1fs%s", tiles_done,
                      tiles_total, static_cast<double>(fraction * 100.0f), elapsed,
                      cancelled ? "  |  Cancelled" : "");
        ImGui::TextColored(kTextColour, "%s", text);
    }
    draw_bar(fraction, running     ? BarState::running
                       : cancelled ? BarState::cancelled
                                   : BarState::finished);
}

}  // namespace quilvane
