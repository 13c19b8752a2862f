/*
 * Tests the results history panel through simulated frames: the rows and their order, the deletion
 * of one run or of the whole list, the messages about the file, and the table's fit at three
 * scales. Tests put runs in the app's store, draw a few frames, then check the logged text, widget
 * rectangles, vertex colours and the file as a second store reads it. A row's delete button is
 * labelled "X##del" plus the run's index in the store, so index 0 is the oldest run and sits
 * lowest. Clicks look for widgets in the last frame, so the panel has to be drawn before one.
 */
#include "ui/history_panel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "history/history_store.h"
#include "tests/ui/app_fixture.h"
#include "tests/ui/in_layout_fixture.h"

namespace quilvane::test {
namespace {

class HistoryPanelTest : public AppFixture {
  protected:
    void draw() {
        in_window([&] { draw_history_panel(app()); });
    }
    // The returned callback holds `this`, so it must not outlive the fixture.
    GuiHarness::Draw drawer() {
        return [this] { draw(); };
    }
    // Three runs, oldest first, saved to the file, and both scores shown.
    void three_runs() {
        app().history.append(history_entry(EntryType::single, 1000, "2026-01-01T10:00:00"));
        app().history.append(history_entry(EntryType::multi, 5000, "2026-01-02T10:00:00"));
        app().history.append(history_entry(EntryType::single, 1200, "2026-01-03T10:00:00"));
        // Set by hand to match the newest single-core and multi-core runs, so that tests can tell
        // whether a deletion touched them.
        app().single_score = 1200;
        app().multi_score = 5000;
    }
    // Reads through a second store, so the result is what reached the disk and not what the app
    // holds in memory.
    std::vector<HistoryEntry> file_entries() {
        HistoryStore store(history_path());
        store.load();
        return store.entries();
    }
};

TEST_F(HistoryPanelTest, EmptyHistoryShowsOnlyTheHeaderAndNoResults) {
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("RESULTS HISTORY"));
    EXPECT_TRUE(gui.text_contains("No results yet"));
    // The blanks are part of the label: find() compares whole labels, so the string has to match
    // exactly.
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
    // A smaller y is higher on the screen: index 2, the run of 3 January, comes above index 1, and
    // that one above index 0.
    EXPECT_LT(row3->Min.y, row2->Min.y);
    EXPECT_LT(row2->Min.y, row1->Min.y);
    EXPECT_TRUE(gui.text_contains("12.3s"));
    EXPECT_TRUE(gui.text_contains("2026-01-03"));
    EXPECT_FALSE(gui.text_contains("T10:00:00"));  // the date's first 10 characters only
    EXPECT_FALSE(gui.text_contains("No results yet"));
}

TEST_F(HistoryPanelTest, OlderScoreVersionsAreGreyWithANote) {
    const ImVec4 grey(0.4f, 0.4f, 0.4f, 1.0f);
    three_runs();
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.text_contains(kOlderVersionsNote));
    // Grey may be in use without an older run, so the test takes this count first and later
    // expects more, not just some.
    const int grey_vertices = gui.vertices_in_colour(grey);

    HistoryEntry older = history_entry(EntryType::single, 9000, "2025-01-01T10:00:00");
    older.score_version = kScoreVersion - 1;
    app().history.append(older);
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("9000"));
    EXPECT_TRUE(gui.text_contains(kOlderVersionsNote));
    EXPECT_GT(gui.vertices_in_colour(grey), grey_vertices);
}

TEST_F(HistoryPanelTest, XRemovesThatRunAndRewritesTheFileKeepingTheScores) {
    three_runs();
    gui.frames(2, drawer());
    // Index 2 is the newest run, the one with the score of 1200. Indices 0 and 1 remain, so
    // entries()[1] is then the run of 2 January.
    gui.click("X##del2", drawer());

    ASSERT_EQ(app().history.entries().size(), 2u);
    EXPECT_EQ(app().history.entries()[1].date, "2026-01-02T10:00:00");
    EXPECT_EQ(file_entries(), app().history.entries());
    // Still 1200 although the run with that score is gone: removing one run does not recompute the
    // scores, while clearing the list sets them to 0.
    EXPECT_EQ(app().single_score, 1200);
    EXPECT_EQ(app().multi_score, 5000);

    // The click's last frame began with three rows, so one more is drawn to see the list without
    // the removed run.
    gui.frame(drawer());
    EXPECT_FALSE(gui.shown("X##del2"));
    const auto row2 = gui.find("X##del1");
    const auto row1 = gui.find("X##del0");
    ASSERT_TRUE(row2 && row1);
    EXPECT_LT(row2->Min.y, row1->Min.y);
}

TEST_F(HistoryPanelTest, MultiCoreRunsShowAsMCAndShortDatesShowWhole) {
    app().history.append(history_entry(EntryType::multi, 700, "2026-1-1"));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("MC"));
    // The search is case-sensitive, so the heading "Score" does not count as "SC".
    EXPECT_FALSE(gui.text_contains("SC"));
    EXPECT_TRUE(gui.text_contains("2026-1-1"));
    // The harness compares packed colours: 0.42 becomes 107 and 0.208 becomes 53 of 255, so only
    // vertices of exactly (255, 107, 53) at full alpha count.
    EXPECT_GT(gui.vertices_in_colour(ImVec4(1.0f, 0.42f, 0.208f, 1.0f)), 0);
}

TEST_F(HistoryPanelTest, TheConfirmationCountsASingleEntryInTheSingular) {
    app().history.append(history_entry(EntryType::single, 1000, "2026-01-01T10:00:00"));
    gui.frames(2, drawer());
    gui.click("  Clear History  ", drawer());
    // The click opens the confirmation, and this further frame draws it before its text is
    // checked.
    gui.frame(drawer());
    EXPECT_TRUE(gui.text_contains("Delete the 1 entry from local history?"));
    EXPECT_FALSE(gui.text_contains("1 entries"));
}

TEST_F(HistoryPanelTest, ScalingPointsShowAsTheirOwnKindAndAreNoBestScore) {
    app().history.append(history_entry(EntryType::scaling, 9000, "2026-1-2"));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SCL")) << gui.text();
    // "SC" cannot be ruled out in the same way, because "SCL" contains it.
    EXPECT_FALSE(gui.text_contains("MC"));
    // best_score() gives 0 for a type without runs, so the 9000 of the scaling run has counted for
    // neither type.
    EXPECT_EQ(app().history.best_score(EntryType::multi), 0);
    EXPECT_EQ(app().history.best_score(EntryType::single), 0);
}

TEST_F(HistoryPanelTest, CancelInTheConfirmationChangesNothing) {
    three_runs();
    // Taken before the dialog opens, to compare the file itself and not only the list in memory.
    const auto before = file_entries();
    gui.frames(2, drawer());
    gui.click("  Clear History  ", drawer());
    gui.frame(drawer());
    EXPECT_TRUE(gui.text_contains("Delete all 3 entries from local history?"));
    EXPECT_TRUE(gui.text_contains(
        "This cannot be undone. Leaderboard entries on the server are not affected."));
    gui.click("Cancel", drawer());
    gui.frame(drawer());

    // shown() needs the whole label, so this looks for the button and not for the question "Delete
    // all 3 entries".
    EXPECT_FALSE(gui.shown("Delete all"));
    EXPECT_EQ(app().history.entries().size(), 3u);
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

    EXPECT_TRUE(app().history.entries().empty());
    std::ifstream file(history_path());
    // Parsed as plain JSON, because a store without entries would not show that the file still has
    // its "runs" key with an empty array.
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

// The confirmation deletes the runs that were listed: a run the command line
// recorded while the window was open stays, in the file and on screen.
TEST_F(HistoryPanelTest, DeleteAllKeepsARunAnotherProgramRecordedMeanwhile) {
    three_runs();
    gui.frames(2, drawer());
    // A second store on the same file plays the other program. It loads the three runs and appends
    // a fourth, while the app's own store still lists three.
    HistoryStore command_line(history_path());
    command_line.load();
    command_line.append(history_entry(EntryType::multi, 7000, "2026-01-04T10:00:00"));

    gui.click("  Clear History  ", drawer());
    gui.frame(drawer());
    gui.click("Delete all", drawer());

    // Four runs in the file less the three that were listed leaves the one with 7000.
    ASSERT_EQ(file_entries().size(), 1u);
    EXPECT_EQ(file_entries()[0].score, 7000);
    // The app's store has to take up the other program's run too, not only leave it in the file.
    EXPECT_EQ(app().history.entries(), file_entries());
    gui.frame(drawer());
    EXPECT_TRUE(gui.shown("X##del0"));
}

// A file another program left unreadable is not written over: the change stays
// on screen and the failed save is shown as any other, in red.
TEST_F(HistoryPanelTest, AFileDamagedMeanwhileFailsTheSaveInRedAndIsLeftAlone) {
    app().history.append(history_entry(EntryType::single, 1000, "2026-01-01T10:00:00"));
    // Cut off inside the first run, so it does not parse as JSON.
    const std::string damaged = "{\"runs\": [{\"score\": 1";
    // The temporary stream closes at the end of this statement, so the damaged text is on disk
    // before the next append tries to save. The order matters: the first append has to succeed and
    // the second has to meet the damage.
    std::ofstream(history_path(), std::ios::trunc) << damaged;
    app().history.append(history_entry(EntryType::single, 1100, "2026-01-02T10:00:00"));
    gui.frames(2, drawer());

    EXPECT_TRUE(gui.text_contains("Could not save the history to " + history_path()));
    EXPECT_GT(gui.vertices_in_colour(ImVec4(0.8f, 0.2f, 0.2f, 1.0f)), 0);
    // Index 1 is the run whose save failed; it stays in the list although the file does not have
    // it.
    EXPECT_TRUE(gui.shown("X##del1")) << "both runs are still listed";
    std::ifstream file(history_path());
    std::ostringstream on_disk;
    on_disk << file.rdbuf();
    EXPECT_EQ(on_disk.str(), damaged);
}

// The history table in the window's layout at the window's scale.
using HistoryInLayoutTest = InLayoutFixture<HistoryPanelTest>;

// The history table of the last frame: the only table with five columns.
const ImGuiTable* history_table() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        // The pool can return null for a slot whose table is gone, hence the check before the
        // column count is read.
        const ImGuiTable* table = g.Tables.TryGetMapData(i);
        if (table != nullptr && table->ColumnsCount == 5) {
            return table;
        }
    }
    return nullptr;
}

TEST_P(HistoryInLayoutTest, EveryRowShowsItsWholeDateAndItsDeleteButton) {
    // Enough runs for the table to scroll, so its scroll bar takes its room too.
    for (int day = 1; day <= 12; ++day) {
        char date[32];
        // The day is padded to two digits, so the first ten characters hold the whole date: day 7
        // gives "2026-12-07".
        std::snprintf(date, sizeof date, "2026-12-%02dT10:00:00", day);
        app().history.append(
            history_entry(day % 2 == 0 ? EntryType::multi : EntryType::single, 123456, date));
    }
    gui.frames(3, layout());
    const ImGuiTable* table = history_table();
    ASSERT_NE(table, nullptr);
    // Column 4 is the fifth and last; it holds both the date and the delete button.
    const ImRect date_column = table->Columns[4].ClipRect;
    const ImRect visible = table->InnerClipRect;
    ASSERT_GT(date_column.GetWidth(), 0.0f);
    int rows_checked = 0;
    // From the newest run, index 11 in the top row, down to the oldest.
    for (int i = 11; i >= 0; --i) {
        const auto button = gui.find("X##del" + std::to_string(i));
        // A row below the visible part may be missing from the log or be logged with a rectangle
        // further down; both are skipped.
        if (!button || button->Min.y >= visible.Max.y) {
            continue;  // scrolled out of view
        }
        // Counted so that the test cannot pass by skipping the rows: at least four must have been
        // checked.
        ++rows_checked;
        // The button follows the date on its line: inside the column, the date is too.
        EXPECT_LE(button->Max.x, date_column.Max.x) << "row " << i + 1;
        EXPECT_LE(button->Max.x, visible.Max.x) << "row " << i + 1;
        // The space between the column's left edge and the button has to hold ten characters of
        // date.
        EXPECT_GE(button->Min.x - date_column.Min.x, ImGui::CalcTextSize("2026-12-01").x)
            << "row " << i + 1;
    }
    EXPECT_GE(rows_checked, 4);
    EXPECT_TRUE(gui.text_contains("2026-12-12"));

    // And it works: the third row from the top (run 10) goes.
    gui.click("X##del9", layout());
    // Index 9 is day 10, since the days start at 1; the loop below makes sure that this run went
    // and not a neighbour.
    ASSERT_EQ(app().history.entries().size(), 11u);
    EXPECT_EQ(file_entries().size(), 11u);
    for (const HistoryEntry& entry : app().history.entries()) {
        EXPECT_NE(entry.date, "2026-12-10T10:00:00");
    }
}

// A fast desktop's six-digit multi-core score, a long single-core time and a
// two-digit row number: every figure fits its column, heading included.
TEST_P(HistoryInLayoutTest, EveryFigureFitsItsColumn) {
    for (int day = 1; day <= 12; ++day) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-12-%02dT10:00:00", day);
        HistoryEntry entry =
            history_entry(day % 2 == 0 ? EntryType::multi : EntryType::single, 100000 + day, date);
        // Day 3 is odd and so a single-core run; it alone has the long time, which is shown as
        // "1234.5s".
        entry.time_seconds = day == 3 ? 1234.5 : 1.5;
        app().history.append(entry);
    }
    gui.frames(3, layout());
    const ImGuiTable* table = history_table();
    ASSERT_NE(table, nullptr);
    // The width left for a column's content, between its work limits. It is compared with text
    // measured in the current font, so both sides grow with the scale.
    const auto room = [table](int column) {
        return table->Columns[column].WorkMaxX - table->Columns[column].WorkMinX;
    };
    EXPECT_GE(room(0), ImGui::CalcTextSize("12").x);
    // The widest score is that of day 12: 100000 + 12.
    EXPECT_GE(room(2), ImGui::CalcTextSize("100012").x);
    EXPECT_GE(room(2), ImGui::CalcTextSize("Score").x);
    EXPECT_GE(room(3), ImGui::CalcTextSize("1234.5s").x);
    EXPECT_TRUE(gui.text_contains("100012"));
}

// With 96 DPI as 100 %, these are 100 %, 125 % and 150 %.
INSTANTIATE_TEST_SUITE_P(Scales, HistoryInLayoutTest, ::testing::Values(96u, 120u, 144u),
                         [](const ::testing::TestParamInfo<unsigned>& param_info) {
                             // Test names may hold only letters and digits, which gives names such
                             // as "Dpi120".
                             return "Dpi" + std::to_string(param_info.param);
                         });

TEST_F(HistoryPanelTest, AFailedSaveIsShownInRedWithThePath) {
    // An ordinary file takes the place of the store's folder, so "blocked/history.json" cannot be
    // created whatever rights the user has.
    const std::filesystem::path blocker =
        std::filesystem::path(history_path()).parent_path() / "blocked";
    std::ofstream(blocker) << "a file where a folder should be";
    AppState& state = app();
    state.history = HistoryStore((blocker / "history.json").string());
    state.history.append(history_entry(EntryType::single, 1000, "2026-01-01T10:00:00"));
    gui.frames(2, drawer());
    EXPECT_TRUE(
        gui.text_contains("Could not save the history to " + (blocker / "history.json").string()));
    EXPECT_GT(gui.vertices_in_colour(ImVec4(0.8f, 0.2f, 0.2f, 1.0f)), 0);
    EXPECT_TRUE(gui.shown("X##del0")) << "the run is still listed";

    // With the blocking file gone the path can be created, but the folder does not exist yet, so
    // the next save has to make it.
    std::filesystem::remove(blocker);
    state.history.append(history_entry(EntryType::single, 1100, "2026-01-02T10:00:00"));
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.text_contains("Could not save")) << "a good save clears it";
}

// A file the program cannot read (here a run of a type it does not know) is not
// shown as other runs: the panel says which file, why, and that it is kept.
TEST_F(HistoryPanelTest, AnUnreadableFileIsNamedWithItsCauseUntilASaveSetsItAside) {
    // This is valid JSON, unlike the cut-off file above; reading fails on the type "stress". The
    // message counts runs from 1, so the first element is "run 1".
    std::ofstream(history_path()) << R"({"runs": [{"type": "stress", "score": 5}]})";
    // The file was written behind the store's back, so it has to be loaded for the store to notice
    // the problem.
    app().history.load();
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains(history_path() +
                                  " could not be read (run 1 has the type \"stress\", which this "
                                  "version does not know)"))
        << gui.text();
    EXPECT_TRUE(gui.text_contains("No results yet"));

    // Here load() has already reported the file as unreadable, and the next append is expected to
    // save. In the test of the damaged file the damage came after a good save, and there the
    // append must fail.
    app().history.append(history_entry(EntryType::single, 1000, "2026-01-01T10:00:00"));
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.text_contains("could not be read")) << "the save set the file aside";
    EXPECT_TRUE(gui.shown("X##del0"));
}

}  // namespace
}  // namespace quilvane::test
