/*
 * Tests the leaderboard panel mostly without a server: they write the client's texts, rankings and
 * count of running requests directly, draw frames, then read back text, colours and rectangles.
 * The rankings are written under entries_mutex and the status texts and result link under
 * status_mutex, and the lock is released before a frame is drawn. One test starts a real refresh
 * and stops the client before it looks at the error. The layout tests repeat the checks of widths
 * and positions at two scales, and the last test follows the submit checkbox into its settings
 * file.
 */
#include "ui/leaderboard_panel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/user_settings.h"
#include "tests/ui/app_fixture.h"
#include "tests/ui/in_layout_fixture.h"

namespace quilvane::test {
namespace {

// The status line's four colours all differ, so a colour alone tells which kind of text was drawn.
// The two reds differ in their red part only, 204 against 153 of 255.
const ImVec4 kTeal(0.0f, 0.831f, 0.667f, 1.0f);
const ImVec4 kSubmitRed(0.8f, 0.2f, 0.2f, 1.0f);
const ImVec4 kGrey(0.5f, 0.5f, 0.5f, 1.0f);
const ImVec4 kFetchRed(0.6f, 0.2f, 0.2f, 1.0f);

class LeaderboardPanelTest : public AppFixture {
  protected:
    // Tests set in_flight with no request behind it. This body runs before the base fixture is
    // destroyed, so nothing there meets a count that would never fall.
    ~LeaderboardPanelTest() override { client().in_flight.store(0); }

    LeaderboardClient& client() { return app().leaderboard; }
    GuiHarness::Draw drawer() {
        return [this] { in_window([&] { draw_leaderboard_panel(app()); }, ImVec2(320, 600)); };
    }
    // The two texts, set in the order the client would have set them.
    void set_texts(const std::string& submit_status, const std::string& fetch_error,
                   bool fetch_error_last = false) {
        const std::lock_guard<std::mutex> lock(client().status_mutex);
        client().submit_status = submit_status;
        client().fetch_error = fetch_error;
        // The higher number marks the newer text: by default the submission gets 2 and the fetch
        // error 1, and fetch_error_last swaps them.
        client().submit_status_event = fetch_error_last ? 1 : 2;
        client().fetch_error_event = fetch_error_last ? 2 : 1;
        // Agrees with the highest number given out above.
        client().status_events = 2;
    }
};

struct StatusCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    int in_flight;
    const char* submit_status;
    const char* fetch_error;
    const char* shown;  // empty: no status text
    // Has no effect when `shown` is empty, as none of the colours is expected then.
    ImVec4 colour;
    bool fetch_error_last = false;  // else the submission's status came last
};

class StatusLineTest : public LeaderboardPanelTest,
                       public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineTest, ShowsLoadingElseTheNewestStatus) {
    const StatusCase& c = GetParam();
    set_texts(c.submit_status, c.fetch_error, c.fetch_error_last);
    client().in_flight.store(c.in_flight);
    gui.frames(2, drawer());

    ASSERT_TRUE(gui.shown("Refresh"));
    for (const char* text : {"Loading...", c.submit_status, c.fetch_error}) {
        // An empty text is skipped, because each string contains the empty one and the check would
        // mean nothing.
        if (*text != '\0') {
            // Works both ways: the expected text must be there and the other ones must not.
            EXPECT_EQ(gui.text_contains(text), std::string(text) == c.shown) << text;
        }
    }
    // Each colour must be present or absent as the case says, so nothing else the panel draws in
    // these states may use one of the four.
    for (const ImVec4& colour : {kTeal, kSubmitRed, kGrey, kFetchRed}) {
        const bool expected = *c.shown != '\0' && colour.x == c.colour.x &&
                              colour.y == c.colour.y && colour.z == c.colour.z;
        EXPECT_EQ(gui.vertices_in_colour(colour) > 0, expected)
            << "colour " << colour.x << "," << colour.y << "," << colour.z;
    }
}

// "Server Error 5 %d" checks two things: the capital E keeps it grey where "Submit error" is red,
// and the "%d" must come out unchanged, which it would not if the text were used as a format.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLineTest,
    ::testing::Values(
        StatusCase{"LoadingHidesBothTexts", 1, "Submit error: x", "HTTP 503", "Loading...", kTeal},
        StatusCase{"SubmitErrorInRed", 0, "Submit error: HTTP 500", "HTTP 503",
                   "Submit error: HTTP 500", kSubmitRed},
        StatusCase{"SubmittedOkInGrey", 0, "Submitted OK (single 1342)", "",
                   "Submitted OK (single 1342)", kGrey},
        StatusCase{"ErrorIsCaseSensitive", 0, "Server Error 5 %d", "", "Server Error 5 %d", kGrey},
        StatusCase{"FetchErrorWhenNoSubmission", 0, "", "Could not connect", "Could not connect",
                   kFetchRed},
        StatusCase{"NothingToShow", 0, "", "", "", kTeal},
        // A refresh that failed after a good submission: the rankings below are
        // out of date, and the line must say so.
        StatusCase{"FetchErrorAfterSubmittedOk", 0, "Submitted OK (single 1342)",
                   "InternetConnect failed", "InternetConnect failed", kFetchRed, true},
        StatusCase{"SubmittedOkAfterFetchError", 0, "Submitted OK (single 1342)",
                   "InternetConnect failed", "Submitted OK (single 1342)", kGrey, false},
        StatusCase{"LoadingHidesANewerFetchError", 1, "Submitted OK (single 1342)", "HTTP 503",
                   "Loading...", kTeal, true},
        // A good refresh clears the error; the older submission status shows.
        StatusCase{"ClearedFetchErrorLeavesTheSubmission", 0, "Submit error: HTTP 500", "",
                   "Submit error: HTTP 500", kSubmitRed, true}),
    [](const ::testing::TestParamInfo<StatusCase>& param_info) { return param_info.param.name; });

TEST_F(LeaderboardPanelTest, EmptyListShowsNoDataYetAndNoTable) {
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("No data yet"));
    // "Runs" is a heading of the table, so its absence means that no table was drawn.
    EXPECT_FALSE(gui.text_contains("Runs"));
}

TEST_F(LeaderboardPanelTest, EveryRowOfThisProcessorIsHighlightedAndOnlyThose) {
    {
        // The lock ends with this block, so the panel is free to take the same mutex when it is
        // drawn on this thread.
        const std::lock_guard<std::mutex> lock(client().entries_mutex);
        client().single_entries = {{"Other CPU", 3000, 4},
                                   {"Test CPU", 2000, 2},
                                   {"test cpu", 1900, 1},
                                   {"Test CPU ", 1800, 1},
                                   {"Test CPU", 1500, 7}};
    }
    gui.frames(2, drawer());
    // One filled rectangle of four vertices per highlighted row: names that differ only
    // in blanks are the same processor, a different case is not.
    EXPECT_EQ(gui.vertices_in_colour(IM_COL32(0, 212, 170, 32)), 3 * 4);
    EXPECT_TRUE(gui.text_contains("Other CPU"));
    EXPECT_TRUE(gui.text_contains("3000"));
    EXPECT_TRUE(gui.text_contains("Runs"));
    EXPECT_FALSE(gui.text_contains("No data yet"));
}

TEST_F(LeaderboardPanelTest, TabsShowTheirOwnListNumberedFromOne) {
    {
        const std::lock_guard<std::mutex> lock(client().entries_mutex);
        client().single_entries = {{"Single One", 1000, 1}};
        client().multi_entries = {{"Multi One", 9000, 2}, {"Multi Two", 9500, 3}};
    }
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("Single One"));
    EXPECT_FALSE(gui.text_contains("Multi One"));
    gui.click("Multi-Core", drawer());
    // A clicked tab shows its content from the next frame on, so the click's own frames are not
    // enough.
    gui.frame(drawer());
    EXPECT_TRUE(gui.text_contains("Multi One"));
    EXPECT_TRUE(gui.text_contains("Multi Two"));
    EXPECT_FALSE(gui.text_contains("Single One"));
}

TEST_F(LeaderboardPanelTest, RefreshAgainstARefusingServerReportsTheError) {
    gui.frames(2, drawer());
    gui.click("Refresh", drawer());
    // Which rankings were asked for is checked against a real server in
    // leaderboard_refresh_test.cpp; here the refusal must reach the panel.
    client().stop_all();
    // Read from the client and not from the drawn text, since no frame is drawn after the request
    // has ended.
    EXPECT_FALSE(client().copy_fetch_error().empty()) << "the refused server is reported";
}

TEST_F(LeaderboardPanelTest, ResultPageOfTheLastSubmissionIsOffered) {
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.shown(kOpenResultLabel));
    {
        // This block must close before set_texts() is called: that takes the same mutex, and
        // locking a std::mutex twice on one thread is not allowed.
        const std::lock_guard<std::mutex> lock(client().status_mutex);
        client().result_url = "https://board.example/result/7";
    }
    set_texts("Submitted OK (single 1342)", "");
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.shown(kOpenResultLabel));
    EXPECT_TRUE(gui.shown("Refresh"));
}

TEST_F(LeaderboardPanelTest, ResultLinkHandsItsUrlToTheOpenerOnClickOnly) {
    // Stands in for the opener, so the test sees which links would be opened and how often.
    std::vector<std::string> opened;
    std::string url = "https://board.example/result/7";
    // Holds `url` by reference, so clearing the string later changes what the next frames draw.
    const GuiHarness::Draw link = [&] {
        in_window(
            [&] { draw_result_link(url, [&](const std::string& u) { opened.push_back(u); }); });
    };
    gui.frames(2, link);
    EXPECT_TRUE(opened.empty());
    gui.click(kOpenResultLabel, link);
    // A click draws three frames, yet the link must be handed over exactly once.
    EXPECT_EQ(opened, std::vector<std::string>{"https://board.example/result/7"});
    url.clear();
    gui.frames(2, link);
    // An empty link draws no button at all.
    EXPECT_FALSE(gui.shown(kOpenResultLabel));
}

// The leaderboard tab in the window's layout at the window's scale.
class LeaderboardInLayoutTest : public InLayoutFixture<LeaderboardPanelTest> {
  protected:
    // The layout drawn with the Leaderboard tab open.
    void open_tab() {
        // The tab has to be drawn before it can be found and clicked; the two frames after the
        // click let its content appear and settle.
        gui.frames(3, layout());
        gui.click("Leaderboard", layout());
        gui.frames(2, layout());
    }
    // The right-hand column's content region, in screen coordinates.
    static ImRect right_column() {
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            // Dear ImGui names a child window after its parent, its own name and an id, so only
            // the start of the name is fixed.
            if (std::string_view(window->Name).starts_with("##main/##right_")) {
                return window->WorkRect;
            }
        }
        // Does not end the test; the empty rectangle returned next lets the caller's checks run
        // on.
        ADD_FAILURE() << "no right-hand column";
        return ImRect();
    }
};

// The single-core ranking's table of the last frame.
const ImGuiTable* ranking_table() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        const ImGuiTable* table = g.Tables.TryGetMapData(i);
        // The pool also keeps tables that are no longer drawn, so the frame number is compared as
        // well as the column count.
        if (table != nullptr && table->ColumnsCount == 4 &&
            table->LastFrameActive == g.FrameCount) {
            return table;
        }
    }
    return nullptr;
}

TEST_P(LeaderboardInLayoutTest, SixDigitScoresRunCountsAndRanksFitTheirColumns) {
    {
        const std::lock_guard<std::mutex> lock(client().entries_mutex);
        for (int i = 0; i < 12; ++i) {
            // Scores fall from 123456 to 123445 and run counts rise from 1000 to 1011, which gives
            // the widest texts measured below.
            client().single_entries.push_back({"CPU " + std::to_string(i), 123456 - i, 1000 + i});
        }
    }
    open_tab();
    const ImGuiTable* table = ranking_table();
    ASSERT_NE(table, nullptr);
    // The width left for a column's content, which is compared with text measured in the current
    // font.
    const auto room = [table](int column) {
        return table->Columns[column].WorkMaxX - table->Columns[column].WorkMinX;
    };
    EXPECT_GE(room(0), ImGui::CalcTextSize("12").x);
    EXPECT_GE(room(2), ImGui::CalcTextSize("123456").x);
    EXPECT_GE(room(2), ImGui::CalcTextSize("Score").x);
    EXPECT_GE(room(3), ImGui::CalcTextSize("1011").x);
    EXPECT_GE(room(3), ImGui::CalcTextSize("Runs").x) << "the heading is whole at any scale";
    // Column 1 holds the processor's name and must have more room than that needs, so the fixed
    // figures have not taken it up.
    EXPECT_GT(room(1), ImGui::CalcTextSize("CPU 11").x) << "the processor keeps the rest";
}

// Whatever the status line says, Refresh sits whole on its own line below the
// tabs, against the column's right edge; a status too long for the column is
// shortened, and shown whole as a tooltip.
TEST_P(LeaderboardInLayoutTest, RefreshSitsWholeOnItsOwnLineWhateverTheStatus) {
    const std::string long_status =
        "Submit error: could not connect to the leaderboard server at "
        "leaderboard.example.org: the connection timed out after 30 seconds";
    // No text, a short one and one wider than the column: the button must end up in the same place
    // each time.
    for (const std::string& status : {std::string(), std::string("Submitted OK"), long_status}) {
        set_texts(status, "");
        // Draws new frames, so that the rectangles found below belong to this status and not to
        // the one before.
        open_tab();
        const std::optional<ImRect> refresh = gui.find("Refresh");
        const std::optional<ImRect> tab = gui.find("Leaderboard");
        ASSERT_TRUE(refresh && tab) << status;
        const ImRect column = right_column();
        EXPECT_GE(refresh->Min.y, tab->Max.y) << "below the tabs: " << status;
        EXPECT_LE(refresh->Max.x, column.Max.x + 0.5f) << "whole: " << status;
        // The limits allow for rounding to whole pixels: the button may end up to 1.5 pixels
        // before the column's edge or 0.5 past it.
        EXPECT_GE(refresh->Max.x, column.Max.x - 1.5f) << "right-aligned: " << status;
        EXPECT_GE(refresh->GetWidth(), ImGui::CalcTextSize("Refresh").x) << status;
    }
    // This also prepares the tooltip check: as the line does not hold the whole text, finding it
    // later can only be due to the tooltip.
    EXPECT_FALSE(gui.text_contains(long_status)) << "too long for the column";
    EXPECT_TRUE(gui.text_contains("Submit error: could not"));
    EXPECT_TRUE(gui.text_contains("..."));

    // The tooltip: the pointer on the status line, just above Refresh.
    const ImRect refresh = *gui.find("Refresh");
    const ImRect column = right_column();
    // Goes up from the button's top by the gap between items and half a line of text, which is the
    // middle of the status line. With a gap of 4 and a text height of 14 that is 11 pixels above
    // Refresh.
    ImGui::GetIO().AddMousePosEvent(
        column.Min.x + 10.0f,
        refresh.Min.y - ImGui::GetStyle().ItemSpacing.y - ImGui::GetTextLineHeight() * 0.5f);
    // The queued move takes effect in the first of these frames, and the others give the tooltip
    // time to appear.
    gui.frames(3, layout());
    EXPECT_TRUE(gui.text_contains(long_status));
}

INSTANTIATE_TEST_SUITE_P(Scales, LeaderboardInLayoutTest, ::testing::Values(96u, 144u),
                         [](const ::testing::TestParamInfo<unsigned>& param_info) {
                             return "Dpi" + std::to_string(param_info.param);
                         });

// The lasting submit setting: the checkbox saves each change beside the history,
// where the window's own runs and the command line read it; a settings file that
// cannot be read is never overwritten, and its reason takes the checkbox's place.
TEST_F(LeaderboardPanelTest, SubmitCheckboxKeepsTheChoiceBesideTheHistory) {
    // The settings path is derived from the history's, so the test reads the same file as the
    // panel writes.
    const std::string settings = user_settings_path(app().history.path());
    load_submit_setting(app());
    EXPECT_TRUE(app().submit_results) << "submitting is the default";
    gui.frames(2, drawer());
    gui.click(kSubmitSettingLabel, drawer());
    EXPECT_FALSE(app().submit_results);
    // Loaded afresh from the file, so it shows what was saved and not only the app's own flag.
    EXPECT_FALSE(load_user_settings(settings).settings.submit) << "saved at once";
    // The second click turns submitting on again, so the false expected after the damaged file can
    // only come from loading it.
    gui.click(kSubmitSettingLabel, drawer());
    EXPECT_TRUE(load_user_settings(settings).settings.submit);

    {
        // The block closes the stream, so the broken text is on disk before the setting is loaded.
        std::ofstream corrupt(settings, std::ios::trunc);
        corrupt << "{\"submit\": ";
    }
    load_submit_setting(app());
    EXPECT_FALSE(app().submit_results) << "an unreadable choice does not turn submitting on";
    gui.frames(2, drawer());
    // Without the checkbox a click cannot save a new choice over the file.
    EXPECT_FALSE(gui.shown(kSubmitSettingLabel));
    EXPECT_TRUE(gui.text_contains("settings.json")) << gui.text();
    std::ifstream kept(settings);
    std::string content;
    // With a null character as the delimiter, getline reads past line ends and takes in the whole
    // file.
    std::getline(kept, content, '\0');
    EXPECT_EQ(content, "{\"submit\": ") << "the file is left as it was";
}

}  // namespace
}  // namespace quilvane::test
