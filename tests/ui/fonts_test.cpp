/*
 * Checks that fonts and style sizes follow the screen's DPI, and what is used when a font file is
 * missing. Each fixture makes its own Dear ImGui context, applies the theme at its base sizes, and
 * then load_fonts adds the fonts and scales the style in that context. The scaled cases use the
 * font files found on the machine, so they depend on the test that looks for those files.
 */
#include "ui/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/font_files.h"
#include "ui/theme.h"

namespace quilvane {
namespace {

class FontsTest : public ::testing::Test {
  protected:
    // The context is created in the initialiser because apply_theme writes to the current
    // context's style, and a new context becomes current when there is none.
    FontsTest() : context_(ImGui::CreateContext()) { apply_theme(); }
    // The context owns its font atlas, so font pointers obtained in a test are invalid from here
    // on.
    ~FontsTest() override { ImGui::DestroyContext(context_); }

  private:
    ImGuiContext* context_;
};

TEST_F(FontsTest, ScaleIsTheDpiOver96) {
    EXPECT_FLOAT_EQ(dpi_scale_for(96), 1.0f);
    EXPECT_FLOAT_EQ(dpi_scale_for(120), 1.25f);
    EXPECT_FLOAT_EQ(dpi_scale_for(144), 1.5f);
}

TEST(FontFilesTest, FindsLoadableFilesForBothFaces) {
    const FontFiles files = find_font_files();
    EXPECT_TRUE(std::filesystem::is_regular_file(files.ui)) << files.ui;
    EXPECT_TRUE(std::filesystem::is_regular_file(files.mono)) << files.mono;
}

// The expected sizes in pixels after scaling, in the order in which the table below lists them.
struct DpiCase {
    unsigned dpi;
    float ui, mono, mono_large, title;
    float window_padding, frame_padding_x, frame_padding_y, item_spacing_x, item_spacing_y;
    float scrollbar, grab_min, rounding;
};

// Every DPI gets a new fixture and so starts from the unscaled theme; scaling one style repeatedly
// would multiply the factors.
class FontsAtDpiTest : public FontsTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(FontsAtDpiTest, SizesFontsAndStyleByTheScale) {
    const DpiCase& c = GetParam();
    const LoadedFonts fonts = load_fonts(c.dpi, find_font_files());
    ASSERT_NE(fonts.font_ui, nullptr);
    EXPECT_FLOAT_EQ(fonts.dpi_scale, dpi_scale_for(c.dpi));
    EXPECT_FLOAT_EQ(fonts.font_ui->LegacySize, c.ui);
    EXPECT_FLOAT_EQ(fonts.font_mono->LegacySize, c.mono);
    EXPECT_FLOAT_EQ(fonts.font_mono_large->LegacySize, c.mono_large);
    EXPECT_FLOAT_EQ(fonts.font_title->LegacySize, c.title);
    // Dear ImGui falls back to the first font in the atlas when no default is set, so the UI font
    // has to be loaded first.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], fonts.font_ui) << "the default font";

    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.WindowPadding.x, c.window_padding);
    EXPECT_EQ(s.FramePadding.x, c.frame_padding_x);
    EXPECT_EQ(s.FramePadding.y, c.frame_padding_y);
    EXPECT_EQ(s.ItemSpacing.x, c.item_spacing_x);
    EXPECT_EQ(s.ItemSpacing.y, c.item_spacing_y);
    EXPECT_EQ(s.ScrollbarSize, c.scrollbar);
    EXPECT_EQ(s.GrabMinSize, c.grab_min);
    EXPECT_EQ(s.FrameRounding, c.rounding);
    EXPECT_EQ(s.ChildRounding, c.rounding);
}

// Font sizes keep fractions while style sizes are rounded down. At 120 DPI the scale is 1.25: the
// mono font goes from 15 to 18.75, but the vertical frame padding goes from 5 to 6.25 and is
// stored as 6, and the item spacing from 6 to 7.5, stored as 7.
INSTANTIATE_TEST_SUITE_P(
    Dpis, FontsAtDpiTest,
    ::testing::Values(DpiCase{96, 16, 15, 28, 24, 12, 8, 5, 8, 6, 12, 10, 4},
                      DpiCase{120, 20, 18.75f, 35, 30, 15, 10, 6, 10, 7, 15, 12, 5},
                      DpiCase{144, 24, 22.5f, 42, 36, 18, 12, 7, 12, 9, 18, 15, 6}),
    [](const ::testing::TestParamInfo<DpiCase>& param_info) {
        // Test names may hold only letters, digits and underscores; this gives Dpi96, Dpi120 and
        // Dpi144.
        return "Dpi" + std::to_string(param_info.param.dpi);
    });

TEST_F(FontsTest, MissingFilesFallBackToTheBuiltInFont) {
    const LoadedFonts fonts = load_fonts(144, FontFiles{"/nonexistent/ui.ttf", ""});
    ASSERT_NE(fonts.font_ui, nullptr);
    ASSERT_NE(fonts.font_mono, nullptr);
    EXPECT_NE(fonts.font_ui, fonts.font_mono) << "two instances of the built-in font";
    // The built-in font comes in one size, so the large and title fonts reuse the same two
    // instances.
    EXPECT_EQ(fonts.font_mono_large, fonts.font_mono);
    EXPECT_EQ(fonts.font_title, fonts.font_ui);
    EXPECT_FLOAT_EQ(fonts.font_ui->LegacySize, 13.0f) << "not scaled";
    // 8 pixels x 1.5 = 12, although the font stays at 13.
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 12) << "the style is scaled all the same";
}

TEST_F(FontsTest, MissingMonospaceFileOnlyAffectsTheMonospaceFonts) {
    const FontFiles found = find_font_files();
    // The two faces fall back separately: the UI and title fonts keep their sizes of 16 and 24,
    // while both mono fonts become the built-in one.
    const LoadedFonts fonts = load_fonts(96, FontFiles{found.ui, "/nonexistent/mono.ttf"});
    EXPECT_FLOAT_EQ(fonts.font_ui->LegacySize, 16.0f);
    EXPECT_FLOAT_EQ(fonts.font_title->LegacySize, 24.0f);
    EXPECT_FLOAT_EQ(fonts.font_mono->LegacySize, 13.0f);
    EXPECT_EQ(fonts.font_mono_large, fonts.font_mono);
}

}  // namespace
}  // namespace quilvane
