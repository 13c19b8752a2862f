/*
 * Draws the whole main window through the fixture's GUI harness and checks its column widths, its
 * text and the line under its header. Tests draw frames with drawer() first and measure
 * afterwards, since the helpers read what the last frame left in the ImGui context: window sizes
 * and positions, or the vertices of a draw list. The runner's running flag is set by hand where
 * the header depends on it, so no benchmark has to start.
 */
#include "ui/main_layout.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "tests/ui/app_fixture.h"
#include "ui/theme.h"

namespace quilvane::test {
namespace {

// Width of the child window of the main window with this id.
float child_width(std::string_view child_id) {
    // ImGui names a child window after its parent, a slash, its own id, an underscore and a
    // hexadecimal hash, so "##left" is looked up as "##main/##left_". The underscore keeps a
    // longer id that starts the same from matching.
    const std::string prefix = std::string("##main/") + std::string(child_id) + "_";
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(window->Name).starts_with(prefix)) {
            return window->Size.x;
        }
    }
    ADD_FAILURE() << "no child " << child_id;
    return 0;
}

class MainLayoutTest : public AppFixture {
  protected:
    MainLayoutTest() { apply_theme(); }  // the window's paddings decide the widths
    GuiHarness::Draw drawer() {
        return [this] { draw_main_layout(app()); };
    }
};

struct ColumnCase {
    const char* name;
    float dpi_scale;
    float left, centre, right;
};

class ColumnWidthTest : public MainLayoutTest, public ::testing::WithParamInterface<ColumnCase> {};

// 1600 wide less the window padding of 12 on each side leaves 1576.
TEST_P(ColumnWidthTest, SideColumnsScaleAndTheCentreTakesTheRest) {
    const ColumnCase& c = GetParam();
    app().dpi_scale = c.dpi_scale;
    gui.frames(2, drawer());
    EXPECT_FLOAT_EQ(child_width("##left"), c.left);
    EXPECT_FLOAT_EQ(child_width("##center"), c.centre);
    EXPECT_FLOAT_EQ(child_width("##right"), c.right);
}

// The side columns scale with the DPI while the 1576 does not: at 1.5, 280 becomes 420 and 320
// becomes 480. The subtracted 624 is 280 + 320 plus 24 for the gaps, and 936 is 420 + 480 plus 36.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnWidthTest,
                         ::testing::Values(ColumnCase{"Scale1", 1.0f, 280, 1576 - 624, 320},
                                           ColumnCase{"Scale1_5", 1.5f, 420, 1576 - 936, 480}),
                         [](const ::testing::TestParamInfo<ColumnCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(MainLayoutTest, EveryPanelIsDrawnAndHistoryIsTheFirstTab) {
    gui.frames(2, drawer());
    for (const char* text : {"QUILVANE", "v2.0", "SYSTEM INFO", "BENCHMARK", "SCORE",
                             "RENDER PREVIEW", "RESULTS HISTORY", "No results yet"}) {
        EXPECT_TRUE(gui.text_contains(text)) << text;
    }
    EXPECT_FALSE(gui.text_contains("CPU UTILIZATION"));
    EXPECT_FALSE(gui.text_contains("RUNNING..."));
    EXPECT_FALSE(gui.text_contains("No data yet"));

    gui.click("Leaderboard", drawer());
    // One more frame after the click, so that the text checked next comes from a frame drawn with
    // the new tab selected.
    gui.frame(drawer());
    EXPECT_TRUE(gui.text_contains("No data yet"));
    EXPECT_FALSE(gui.text_contains("RESULTS HISTORY"));
}

TEST_F(MainLayoutTest, HeaderShowsRunningOnlyWhileARunIsInProgress) {
    app().runner.running.store(true);
    gui.frames(2, drawer());
    // Cleared before the checks without affecting the first one: the text is still that of the
    // frames drawn above until another frame replaces it.
    app().runner.running.store(false);
    EXPECT_TRUE(gui.text_contains("RUNNING..."));
    gui.frame(drawer());
    EXPECT_FALSE(gui.text_contains("RUNNING..."));
}

// The horizontal extent of what the main window itself draws in the separator
// colour between its top border and its columns: the line under the header.
std::pair<float, float> header_separator_extent() {
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    float columns_top = 1e9f;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(window->Name).starts_with("##main/")) {
            columns_top = std::min(columns_top, window->Pos.y);
        }
    }
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(window->Name) != "##main") {
            continue;
        }
        // The bounds start inverted, so the first matching vertex sets both. With no match they
        // stay at 1e9 and -1e9, and both extent checks fail.
        float lo = 1e9f;
        float hi = -1e9f;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (v.col == colour && v.pos.y > window->Pos.y + 2.0f && v.pos.y < columns_top) {
                lo = std::min(lo, v.pos.x);
                hi = std::max(hi, v.pos.x);
            }
        }
        return {lo, hi};
    }
    return {0.0f, 0.0f};
}

TEST_F(MainLayoutTest, TheHeaderSeparatorSpansTheWindowIdleAndRunning) {
    for (const bool running : {false, true}) {
        app().runner.running.store(running);
        gui.frames(2, drawer());
        const auto [left, right] = header_separator_extent();
        // From padding to padding (12 each side), give or take the antialiased edge.
        EXPECT_NEAR(left, 12.0f, 1.5f) << "running " << running;
        EXPECT_NEAR(right, 1600.0f - 12.0f, 1.5f) << "running " << running;
    }
    app().runner.running.store(false);
}

}  // namespace
}  // namespace quilvane::test
