#include "ui/main_layout.h"

#include <imgui.h>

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

void draw_header(AppState& app) {
    {
        const FontScope title(app.font_title);
        ImGui::TextColored(palette::kAccent, "QUILVANE");
        ImGui::SameLine();
        ImGui::TextColored(palette::kEmptyGrey, "%s", version_label().c_str());
    }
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
    // Four tabs share the column: each shrinks to fit rather than some hiding
    // behind scrolling arrows.
    if (ImGui::BeginTabBar("##right_tabs", ImGuiTabBarFlags_FittingPolicyShrink)) {
        if (ImGui::BeginTabItem("History")) {
            draw_history_panel(app);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Leaderboard")) {
            draw_leaderboard_panel(app);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Stability")) {
            draw_stability_panel(app);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Scaling")) {
            draw_scaling_panel(app);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::EndChild();

    ImGui::End();
}

}  // namespace quilvane
