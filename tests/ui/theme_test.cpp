/*
 * Checks the sizes and colours apply_theme writes into the current ImGui style, and that the
 * colours it leaves alone keep the dark preset's values. No window or frame is needed, only a
 * context, which the fixture makes anew for each test so that no style carries over.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quilvane {
namespace {

class ThemeTest : public ::testing::Test {
  protected:
    ThemeTest() : context_(ImGui::CreateContext()) {}
    ~ThemeTest() override { ImGui::DestroyContext(context_); }

  private:
    ImGuiContext* context_;
};

// Reads the current context's style, so apply_theme has to run first. The colour's name is added
// to a failure because the line reported is the same for all callers.
void expect_colour(ImGuiCol index, float r, float g, float b, float a) {
    const ImVec4& c = ImGui::GetStyle().Colors[index];
    EXPECT_FLOAT_EQ(c.x, r) << ImGui::GetStyleColorName(index);
    EXPECT_FLOAT_EQ(c.y, g) << ImGui::GetStyleColorName(index);
    EXPECT_FLOAT_EQ(c.z, b) << ImGui::GetStyleColorName(index);
    EXPECT_FLOAT_EQ(c.w, a) << ImGui::GetStyleColorName(index);
}

TEST_F(ThemeTest, WritesTheStyleSizes) {
    apply_theme();
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.WindowPadding.x, 12);
    EXPECT_EQ(s.WindowPadding.y, 12);
    EXPECT_EQ(s.WindowRounding, 0);
    EXPECT_EQ(s.WindowBorderSize, 0);
    EXPECT_EQ(s.ChildRounding, 4);
    EXPECT_EQ(s.ChildBorderSize, 1);
    EXPECT_EQ(s.PopupRounding, 4);
    EXPECT_EQ(s.PopupBorderSize, 1);
    EXPECT_EQ(s.FramePadding.x, 8);
    EXPECT_EQ(s.FramePadding.y, 5);
    EXPECT_EQ(s.FrameRounding, 4);
    EXPECT_EQ(s.FrameBorderSize, 0);
    EXPECT_EQ(s.ItemSpacing.x, 8);
    EXPECT_EQ(s.ItemSpacing.y, 6);
    EXPECT_EQ(s.ItemInnerSpacing.x, 6);
    EXPECT_EQ(s.ItemInnerSpacing.y, 4);
    EXPECT_EQ(s.ScrollbarSize, 12);
    EXPECT_EQ(s.ScrollbarRounding, 4);
    EXPECT_EQ(s.GrabMinSize, 10);
    EXPECT_EQ(s.GrabRounding, 4);
    EXPECT_EQ(s.TabRounding, 4);
}

TEST_F(ThemeTest, WritesTheThemeColoursAndKeepsThePresetOnes) {
    ImGuiStyle preset;
    // Writes into the local style and not the current one, so it gives values to compare with and
    // cannot hide a colour that apply_theme failed to set.
    ImGui::StyleColorsDark(&preset);
    apply_theme();

    expect_colour(ImGuiCol_Text, 0.9f, 0.9f, 0.9f, 1.0f);
    expect_colour(ImGuiCol_WindowBg, 0.051f, 0.051f, 0.051f, 1.0f);
    expect_colour(ImGuiCol_ChildBg, 0.078f, 0.078f, 0.078f, 1.0f);
    expect_colour(ImGuiCol_BorderShadow, 0.0f, 0.0f, 0.0f, 0.0f);
    expect_colour(ImGuiCol_CheckMark, 0.0f, 0.831f, 0.667f, 1.0f);
    expect_colour(ImGuiCol_ButtonHovered, 0.0f, 0.6f, 0.48f, 1.0f);
    expect_colour(ImGuiCol_HeaderHovered, 0.0f, 0.5f, 0.4f, 0.5f);
    expect_colour(ImGuiCol_TabHovered, 0.0f, 0.6f, 0.48f, 0.8f);
    expect_colour(ImGuiCol_Tab, 0.12f, 0.12f, 0.12f, 1.0f);
    expect_colour(ImGuiCol_PlotHistogram, 1.0f, 0.42f, 0.208f, 1.0f);
    expect_colour(ImGuiCol_TableRowBg, 0.0f, 0.0f, 0.0f, 0.0f);
    expect_colour(ImGuiCol_TableRowBgAlt, 0.05f, 0.05f, 0.05f, 1.0f);

    // The selected tab stays the preset's blue.
    for (ImGuiCol index : {ImGuiCol_TabSelected, ImGuiCol_TabSelectedOverline, ImGuiCol_TabDimmed,
                           ImGuiCol_TabDimmedSelected, ImGuiCol_PlotLinesHovered, ImGuiCol_TextLink,
                           ImGuiCol_NavCursor, ImGuiCol_ModalWindowDimBg}) {
        const ImVec4& c = preset.Colors[index];
        expect_colour(index, c.x, c.y, c.z, c.w);
    }
    // The loop above compares with the preset alone and would pass whatever blue that held; these
    // numbers pin the blue itself. They have two decimals, so the tolerance is half a unit of the
    // last one.
    const ImVec4& selected = ImGui::GetStyle().Colors[ImGuiCol_TabSelected];
    EXPECT_NEAR(selected.x, 0.20f, 0.005f);
    EXPECT_NEAR(selected.y, 0.41f, 0.005f);
    EXPECT_NEAR(selected.z, 0.68f, 0.005f);
}

}  // namespace
}  // namespace quilvane
