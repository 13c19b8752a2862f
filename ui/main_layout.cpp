#include "ui/main_layout.h"

#include <imgui.h>

#include <algorithm>

#include "ui/benchmark_panel.h"
#include "ui/cpu_panel.h"
#include "ui/font_scope.h"
#include "ui/history_panel.h"
#include "ui/leaderboard_panel.h"
#include "ui/palette.h"
#include "ui/progress_line.h"
#include "ui/render_preview_panel.h"
#include "ui/scaling_panel.h"
#include "ui/score_panel.h"
#include "ui/stability_panel.h"
#include "ui/system_info_panel.h"
#include "ui/window_identity.h"

namespace quilvane {

namespace {

constexpr ImGuiWindowFlags kMainWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoBringToFrontOnFocus;

constexpr float kLeftWidth = 280.0f;
constexpr float kRightWidth = 320.0f;
constexpr float kGapReserve = 24.0f;
constexpr float kStatusFromRight = 200.0f;  // not scaled

// The stability and scaling tools open in windows of their own over the
// layout, so that the right-hand column's tabs stay the two they are.
constexpr float kToolWidth = 460.0f;
constexpr float kToolHeight = 640.0f;
constexpr ImGuiWindowFlags kToolWindowFlags =
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

// Not the start buttons' teal: scripts find those by their colour.
constexpr ImVec4 kToolWorkingColour{0.0f, 0.42f, 0.33f, 1.0f};

// A header button that opens or closes a tool's window; lit while its work goes on.
void draw_tool_button(const char* label, bool& shown, bool working) {
    if (working) {
        ImGui::PushStyleColor(ImGuiCol_Button, kToolWorkingColour);
    }
    if (ImGui::SmallButton(label)) {
        shown = !shown;
    }
    if (working) {
        ImGui::PopStyleColor();
    }
}

void draw_tool_buttons(AppState& app) {
    // Beside the title, on its line, in the frame's base font.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x * 4.0f);
    draw_tool_button("Stability", app.show_stability, app.stress.running());
    ImGui::SameLine();
    draw_tool_button("Scaling", app.show_scaling, app.scaling.running());
}

enum class ToolPlace { centre_left, centre_right };

// A tool's window: placed over the centre column the first time it opens, the
// two side by side where the column is wide enough.
void draw_tool_window(AppState& app, const char* title, bool& shown, ToolPlace place,
                      void (*draw)(AppState&)) {
    if (!shown) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float s = app.dpi_scale;
    const ImVec2 size(kToolWidth * s, std::min(kToolHeight * s, viewport->WorkSize.y * 0.9f));
    const float left = viewport->WorkPos.x + (kLeftWidth + 24.0f) * s;
    const float right = viewport->WorkPos.x + viewport->WorkSize.x - (kRightWidth + 24.0f) * s;
    const float x = place == ToolPlace::centre_left ? left : std::max(left, right - size.x);
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(x, viewport->WorkPos.y + 48.0f * s), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title, &shown, kToolWindowFlags)) {
        draw(app);
    }
    ImGui::End();
}

void draw_header(AppState& app) {
    {
        const FontScope title(app.font_title);
        ImGui::TextColored(palette::kAccent, "QUILVANE");
        ImGui::SameLine();
        ImGui::TextColored(palette::kEmptyGrey, "%s", version_label().c_str());
    }
    draw_tool_buttons(app);
    // SameLine only with an item after it: a dangling SameLine would start the
    // separator below at the status's x instead of the window's left edge.
    if (app.runner.running.load() || app.stress.running() || app.scaling.running()) {
        ImGui::SameLine(ImGui::GetWindowWidth() - kStatusFromRight);
        ImGui::TextColored(palette::kAccent, "RUNNING...");
    }
}

}  // namespace

void draw_main_layout(AppState& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_Always);
    ImGui::Begin("##main", nullptr, kMainWindowFlags);

    draw_header(app);
    ImGui::Separator();
    ImGui::Spacing();

    const float avail = ImGui::GetContentRegionAvail().x;
    const float s = app.dpi_scale;
    const float left = kLeftWidth * s;
    const float right = kRightWidth * s;
    const float centre = avail - kLeftWidth * s - kRightWidth * s - kGapReserve * s;

    ImGui::BeginChild("##left", ImVec2(left, -1), ImGuiChildFlags_Borders);
    draw_system_info_panel(app, app.font_mono);
    draw_benchmark_panel(app);
    draw_score_panel(app, app.font_mono_large);
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginChild("##center", ImVec2(centre, -1), ImGuiChildFlags_Borders);
    draw_render_preview(app);
    draw_progress_line(app, app.font_mono);
    draw_cpu_panel(app, app.font_mono);
    ImGui::EndChild();
    ImGui::SameLine();

    step_stability_test(app);
    step_scaling_run(app);
    ImGui::BeginChild("##right", ImVec2(right, -1), ImGuiChildFlags_Borders);
    if (ImGui::BeginTabBar("##right_tabs")) {
        if (ImGui::BeginTabItem("History")) {
            draw_history_panel(app);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Leaderboard")) {
            draw_leaderboard_panel(app);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::EndChild();

    ImGui::End();

    draw_tool_window(app, "Stability test", app.show_stability, ToolPlace::centre_left,
                     draw_stability_panel);
    draw_tool_window(app, "Thread scaling", app.show_scaling, ToolPlace::centre_right,
                     draw_scaling_panel);
}

}  // namespace quilvane
