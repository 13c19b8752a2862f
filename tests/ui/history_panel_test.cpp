#include "ui/history_panel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "history/history_store.h"
#include "tests/ui/app_fixture.h"

namespace quilvane::test {
namespace {

class HistoryPanelTest : public AppFixture {
  protected:
    void draw() {
        in_window([&] { draw_history_panel(app()); });
    }
    GuiHarness::Draw drawer() {
        return [this] { draw(); };
    }
    // Three runs, oldest first, saved to the file, and both scores shown.
    void three_runs() {
        app().history.append(history_entry("single", 1000, "2026-01-01T10:00:00"));
        app().history.append(history_entry("multi", 5000, "2026-01-02T10:00:00"));
        app().history.append(history_entry("single", 1200, "2026-01-03T10:00:00"));
        app().single_score = 1200;
        app().multi_score = 5000;
    }
    std::vector<HistoryEntry> file_entries() {
        HistoryStore store(history_path());
        store.load();
        return store.entries;
    }
};

TEST_F(HistoryPanelTest, EmptyHistoryShowsOnlyTheHeaderAndNoResults) {
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("RESULTS HISTORY"));
    EXPECT_TRUE(gui.text_contains("No results yet"));
    EXPECT_FALSE(gui.shown("  Clear History  "));
    EXPECT_FALSE(gui.shown("X##del0"));
}

TEST_F(HistoryPanelTest, RowsReadNewestFirst) {
    three_runs();
    gui.frames(2, drawer());
    const auto row3 = gui.find("X##del2");
    const auto row2 = gui.find("X##del1");
    const auto row1 = gui.find("X##del0");
    ASSERT_TRUE(row3 && row2 && row1);
    EXPECT_LT(row3->Min.y, row2->Min.y);
    EXPECT_LT(row2->Min.y, row1->Min.y);
    EXPECT_TRUE(gui.text_contains("12.3s"));
    EXPECT_TRUE(gui.text_contains("2026-01-03"));
    EXPECT_FALSE(gui.text_contains("T10:00:00"));  // the date's first 10 characters only
    EXPECT_FALSE(gui.text_contains("No results yet"));
}

TEST_F(HistoryPanelTest, XRemovesThatRunAndRewritesTheFileKeepingTheScores) {
    three_runs();
    gui.frames(2, drawer());
    gui.click("X##del2", drawer());

    ASSERT_EQ(app().history.entries.size(), 2u);
    EXPECT_EQ(app().history.entries[1].date, "2026-01-02T10:00:00");
    EXPECT_EQ(file_entries(), app().history.entries);
    EXPECT_EQ(app().single_score, 1200);
    EXPECT_EQ(app().multi_score, 5000);

    gui.frame(drawer());
    EXPECT_FALSE(gui.shown("X##del2"));
    const auto row2 = gui.find("X##del1");
    const auto row1 = gui.find("X##del0");
    ASSERT_TRUE(row2 && row1);
    EXPECT_LT(row2->Min.y, row1->Min.y);
}

TEST_F(HistoryPanelTest, OtherTypesShowAsMultiCoreAndShortDatesShowWhole) {
    app().history.append(history_entry("weird", 700, "2026-1-1"));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("MC"));
    EXPECT_FALSE(gui.text_contains("SC"));
    EXPECT_TRUE(gui.text_contains("2026-1-1"));
    EXPECT_GT(gui.vertices_in_colour(ImVec4(1.0f, 0.42f, 0.208f, 1.0f)), 0);
}

TEST_F(HistoryPanelTest, CancelInTheConfirmationChangesNothing) {
    three_runs();
    const auto before = file_entries();
    gui.frames(2, drawer());
    gui.click("  Clear History  ", drawer());
    gui.frame(drawer());
    EXPECT_TRUE(gui.text_contains("Delete all 3 entries from local history?"));
    EXPECT_TRUE(gui.text_contains(
        "This cannot be undone. Leaderboard entries on the server are not affected."));
    gui.click("Cancel", drawer());
    gui.frame(drawer());

    EXPECT_FALSE(gui.shown("Delete all"));
    EXPECT_EQ(app().history.entries.size(), 3u);
    EXPECT_EQ(file_entries(), before);
    EXPECT_EQ(app().single_score, 1200);
    EXPECT_EQ(app().multi_score, 5000);
}

TEST_F(HistoryPanelTest, DeleteAllEmptiesTheFileAndZeroesBothScores) {
    three_runs();
    gui.frames(2, drawer());
    gui.click("  Clear History  ", drawer());
    gui.frame(drawer());
    gui.click("Delete all", drawer());

    EXPECT_TRUE(app().history.entries.empty());
    std::ifstream file(history_path());
    const nlohmann::json saved = nlohmann::json::parse(file);
    ASSERT_TRUE(saved.contains("runs"));
    EXPECT_TRUE(saved["runs"].is_array());
    EXPECT_TRUE(saved["runs"].empty());
    EXPECT_EQ(app().single_score, 0);
    EXPECT_EQ(app().multi_score, 0);
    gui.frame(drawer());
    EXPECT_TRUE(gui.text_contains("No results yet"));
    EXPECT_FALSE(gui.shown("Delete all"));
}

}  // namespace
}  // namespace quilvane::test
