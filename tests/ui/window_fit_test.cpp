// What must show whole in the window at its usual sizes and scales: the
// right-hand column's two tabs, and the lines under the scores.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/bench/run_checks.h"
#include "sysinfo/logical_processors.h"
#include "tests/ui/app_fixture.h"
#include "tests/ui/in_layout_fixture.h"

namespace quilvane::test {
namespace {

class WindowFitTest : public InLayoutFixture<AppFixture> {
  protected:
    // Draws the layout at this display size, and measures inside the frame,
    // in the frame's font.
    void frames_at(ImVec2 display, int count, const std::function<void()>& measure = {}) {
        ImGui::GetIO().DisplaySize = display;
        gui.frames(count, [&] {
            const FontScope ui_font(app().font_ui);
            draw_main_layout(app());
            if (measure) {
                measure();
            }
        });
    }
};

const ImVec2 kDisplays[] = {{1920, 1080}, {1366, 768}, {1600, 900}};

std::string sized(ImVec2 display) {
    return std::to_string(static_cast<int>(display.x)) + "x" +
           std::to_string(static_cast<int>(display.y));
}

// The tab bar of the right-hand column.
ImGuiTabBar* right_tab_bar() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
        ImGuiTabBar* bar = g.TabBars.TryGetMapData(i);
        if (bar != nullptr && bar->Tabs.Size > 0 &&
            std::string(ImGui::TabBarGetTabName(bar, &bar->Tabs[0])) == "History") {
            return bar;
        }
    }
    return nullptr;
}

// "History" and "Leaderboard" are the column's only tabs and each is as wide as
// its label asks, at every size and scale: nothing beside them shortens them.
TEST_P(WindowFitTest, TheColumnsTwoTabsAreWholeAndAlone) {
    for (const ImVec2 display : kDisplays) {
        SCOPED_TRACE(sized(display));
        float natural_history = 0.0f;
        float natural_leaderboard = 0.0f;
        frames_at(display, 4, [&] {
            natural_history = ImGui::TabItemCalcSize("History", false).x;
            natural_leaderboard = ImGui::TabItemCalcSize("Leaderboard", false).x;
        });
        ImGuiTabBar* bar = right_tab_bar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->Tabs.Size, 2);
        EXPECT_STREQ(ImGui::TabBarGetTabName(bar, &bar->Tabs[1]), "Leaderboard");
        const std::optional<ImRect> history = gui.find("History");
        const std::optional<ImRect> leaderboard = gui.find("Leaderboard");
        ASSERT_TRUE(history && leaderboard);
        EXPECT_GE(history->GetWidth(), natural_history - 0.5f);
        EXPECT_GE(leaderboard->GetWidth(), natural_leaderboard - 0.5f);
        EXPECT_TRUE(gui.text_contains("Leaderboard")) << gui.text();
    }
}

// Scrolls the left-hand column to its end (on the next frame), where the lines
// under the scores are when the column is taller than the window.
void scroll_left_column_to_end() {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(window->Name).starts_with("##main/##left_")) {
            ImGui::SetScrollY(window, window->ScrollMax.y);
            return;
        }
    }
    ADD_FAILURE() << "no left-hand column";
}

// Glyphs drawn in the busy note's yellow: four vertices for each character
// that is not a blank, when every character of the notes is drawn.
int glyph_vertices(const std::vector<std::string>& texts) {
    int vertices = 0;
    for (const std::string& text : texts) {
        for (const char c : text) {
            vertices += c == ' ' ? 0 : 4;
        }
    }
    return vertices;
}

// Run Both that ran beside other programs: each half has its own line under the
// scores, wrapped at the column's edge and drawn whole.
TEST_P(WindowFitTest, EachHalfOfRunBothHasItsOwnBusyLineDrawnWhole) {
    BenchResult single;
    single.type = BenchMode::single;
    single.threads = 1;
    single.valid = true;
    single.busy = true;
    single.other_load_percent = 60.0;
    BenchResult multi = single;
    multi.type = BenchMode::multi;
    multi.threads = 2;
    multi.other_load_percent = 75.0;
    app().run_both_first_half = single;
    app().runner.result = multi;
    const std::vector<std::string> notes = {"SC " + busy_text(single, logical_processor_count()),
                                            "MC " + busy_text(multi, logical_processor_count())};
    constexpr ImU32 kBusyYellow = IM_COL32(255, 217, 51, 255);
    for (const ImVec2 display : kDisplays) {
        SCOPED_TRACE(sized(display));
        frames_at(display, 3);
        scroll_left_column_to_end();
        frames_at(display, 2);
        EXPECT_TRUE(gui.text_contains("SC image validated")) << gui.text();
        EXPECT_TRUE(gui.text_contains("MC image validated")) << gui.text();
        EXPECT_TRUE(gui.text_contains("SC busy: other programs used 60 % of a logical processor"))
            << gui.text();
        EXPECT_TRUE(gui.text_contains("MC busy: other programs used")) << gui.text();
        EXPECT_EQ(gui.vertices_in_colour(kBusyYellow), glyph_vertices(notes));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowFitTest, ::testing::Values(96u, 144u),
                         [](const ::testing::TestParamInfo<unsigned>& param_info) {
                             return "Dpi" + std::to_string(param_info.param);
                         });

}  // namespace
}  // namespace quilvane::test
