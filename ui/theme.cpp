/*
 * Sets the GUI look in two passes over the current context's style: first the metrics, then the
 * colour table, handed on as a pointer to its first entry. Both passes are plain assignments to
 * shared state, so entries they leave out stay as they were, and a second call would overwrite
 * later changes to the entries they name. A context must be current beforehand, because the style
 * belongs to it.
 */
#include "ui/theme.h"

#include <imgui.h>

namespace quilvane {

namespace {

// No display scale is applied to these literals, so any scaling has to follow this step or it
// would be overwritten.
void apply_sizes(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(12, 12);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.ChildRounding = 4;
    style.ChildBorderSize = 1;
    style.PopupRounding = 4;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(8, 5);
    style.FrameRounding = 4;
    style.FrameBorderSize = 0;
    style.ItemSpacing = ImVec2(8, 6);
    style.ItemInnerSpacing = ImVec2(6, 4);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 4;
    style.GrabMinSize = 10;
    style.GrabRounding = 4;
    style.TabRounding = 4;
}

// `c` must point at the full colour table: it is indexed by ImGuiCol_ values with no bounds check.
void apply_colours(ImVec4* c) {
    const ImVec4 teal(0.000f, 0.831f, 0.667f, 1.000f);

    c[ImGuiCol_Text] = ImVec4(0.900f, 0.900f, 0.900f, 1.000f);
    c[ImGuiCol_TextDisabled] = ImVec4(0.500f, 0.500f, 0.500f, 1.000f);
    // The same grey as kClearColour in ui/window_identity.h; the two are separate literals, so
    // change them together.
    c[ImGuiCol_WindowBg] = ImVec4(0.051f, 0.051f, 0.051f, 1.000f);
    c[ImGuiCol_ChildBg] = ImVec4(0.078f, 0.078f, 0.078f, 1.000f);
    c[ImGuiCol_PopupBg] = ImVec4(0.102f, 0.102f, 0.102f, 1.000f);
    c[ImGuiCol_Border] = ImVec4(0.150f, 0.150f, 0.150f, 1.000f);
    c[ImGuiCol_BorderShadow] = ImVec4(0.000f, 0.000f, 0.000f, 0.000f);
    c[ImGuiCol_FrameBg] = ImVec4(0.120f, 0.120f, 0.120f, 1.000f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.160f, 0.160f, 0.160f, 1.000f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.200f, 0.200f, 0.200f, 1.000f);
    c[ImGuiCol_TitleBg] = ImVec4(0.051f, 0.051f, 0.051f, 1.000f);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.080f, 0.080f, 0.080f, 1.000f);
    c[ImGuiCol_TitleBgCollapsed] = ImVec4(0.051f, 0.051f, 0.051f, 1.000f);
    c[ImGuiCol_MenuBarBg] = ImVec4(0.102f, 0.102f, 0.102f, 1.000f);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0.051f, 0.051f, 0.051f, 1.000f);
    c[ImGuiCol_ScrollbarGrab] = ImVec4(0.200f, 0.200f, 0.200f, 1.000f);
    c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.300f, 0.300f, 0.300f, 1.000f);
    c[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.400f, 0.400f, 0.400f, 1.000f);
    c[ImGuiCol_CheckMark] = teal;
    c[ImGuiCol_SliderGrab] = teal;
    c[ImGuiCol_SliderGrabActive] = teal;
    c[ImGuiCol_Button] = ImVec4(0.150f, 0.150f, 0.150f, 1.000f);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.000f, 0.600f, 0.480f, 1.000f);
    c[ImGuiCol_ButtonActive] = ImVec4(0.000f, 0.750f, 0.600f, 1.000f);
    c[ImGuiCol_Header] = ImVec4(0.150f, 0.150f, 0.150f, 1.000f);
    // Half transparent, so the background shows through: over the child grey, green comes to 0.5 *
    // 0.5 + 0.5 * 0.078 = 0.289.
    c[ImGuiCol_HeaderHovered] = ImVec4(0.000f, 0.500f, 0.400f, 0.500f);
    c[ImGuiCol_HeaderActive] = ImVec4(0.000f, 0.600f, 0.480f, 1.000f);
    c[ImGuiCol_Separator] = ImVec4(0.150f, 0.150f, 0.150f, 1.000f);
    c[ImGuiCol_SeparatorHovered] = teal;
    c[ImGuiCol_SeparatorActive] = teal;
    c[ImGuiCol_ResizeGrip] = ImVec4(0.150f, 0.150f, 0.150f, 1.000f);
    c[ImGuiCol_ResizeGripHovered] = teal;
    c[ImGuiCol_ResizeGripActive] = teal;
    c[ImGuiCol_TabHovered] = ImVec4(0.000f, 0.600f, 0.480f, 0.800f);
    c[ImGuiCol_Tab] = ImVec4(0.120f, 0.120f, 0.120f, 1.000f);
    // The selected and dimmed tab colours stay the dark preset's blue ones.
    c[ImGuiCol_PlotLines] = teal;
    // ImGui's progress bars are filled with this colour too, not just histograms.
    c[ImGuiCol_PlotHistogram] = ImVec4(1.000f, 0.420f, 0.208f, 1.000f);
    c[ImGuiCol_PlotHistogramHovered] = teal;
    c[ImGuiCol_TableHeaderBg] = ImVec4(0.120f, 0.120f, 0.120f, 1.000f);
    c[ImGuiCol_TableBorderStrong] = ImVec4(0.150f, 0.150f, 0.150f, 1.000f);
    c[ImGuiCol_TableBorderLight] = ImVec4(0.120f, 0.120f, 0.120f, 1.000f);
    // Alpha 0 leaves the panel's background visible; the alternate rows below are opaque.
    c[ImGuiCol_TableRowBg] = ImVec4(0.000f, 0.000f, 0.000f, 0.000f);
    c[ImGuiCol_TableRowBgAlt] = ImVec4(0.050f, 0.050f, 0.050f, 1.000f);
}

}  // namespace

void apply_theme() {
    ImGuiStyle& style = ImGui::GetStyle();
    apply_sizes(style);
    apply_colours(style.Colors);
}

}  // namespace quilvane
