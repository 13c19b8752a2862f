/*
 * Exercises the benchmark and score panels by drawing frames, clicking buttons by label, then
 * checking the app state, the history and the text on screen. A click starts the runner, which
 * works while the test goes on, and a frame drawn after the run has ended collects the result into
 * the history and the shown scores. Tests that wait without drawing therefore draw more frames
 * before they check anything. The score panel tests start no run and set the history and scores
 * directly.
 */
#include "ui/benchmark_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "history/user_settings.h"
#include "tests/ui/app_fixture.h"
#include "tests/ui/texture_recorder.h"
#include "ui/main_layout.h"
#include "ui/progress_line.h"
#include "ui/run_config.h"
#include "ui/score_panel.h"

namespace quilvane::test {
namespace {

class BenchmarkPanelTest : public AppFixture {
  protected:
    // The app works on the recorder this fixture holds, so a test can read how many textures were
    // created and which pixels were uploaded.
    BenchmarkPanelTest() { app().gpu = &backend; }

    GuiHarness::Draw drawer() {
        return [this] { in_window([&] { draw_benchmark_panel(app()); }, ImVec2(280, 600)); };
    }
    // The spaces and the thread count are part of the label, so with 8 logical processors the
    // button is found as "  Multi-Core (8T)  ".
    std::string multi_label() const {
        return "  Multi-Core (" + std::to_string(logical_processor_count()) + "T)  ";
    }
    bool history_size_is(std::size_t n) { return app().history.entries().size() == n; }

    TextureRecorder backend;
};

// The lasting setting beside the history decides whether the window submits a
// run; one it cannot read stops submissions. The run is recorded either way.
TEST_F(BenchmarkPanelTest, TheSubmitSettingDecidesWhetherARunIsSubmitted) {
    // No file and an explicit true both submit; an explicit false and JSON cut off after the colon
    // do not.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},
        {"{\"submit\": true}", true},
        {"{\"submit\": false}", false},
        {"{\"submit\": ", false},
    };
    std::size_t recorded = 0;
    for (const auto& [settings, submitted] : cases) {
        const std::string path = user_settings_path(history_path());
        // Removing a file that does not exist is no error, so the first case passes here as well.
        std::filesystem::remove(path);
        if (settings) {
            // The temporary stream closes at the end of the statement, so the text is on disk
            // before record_result runs.
            std::ofstream(path) << *settings;
        }
        // All cases share one app. Without this, the error text left by the second case would look
        // like a submission in the third.
        app().leaderboard.submit_status.clear();
        BenchResult result;
        result.type = BenchMode::single;
        result.score = 1000;
        result.threads = 1;
        result.time_seconds = 10.0;
        result.date = "2026-01-01T00:00:00";
        result.valid = true;
        record_result(app(), result);
        // The status check below relies on the submission having ended by this point.
        app().leaderboard.stop_all();
        // The history grows by one in every case, from 1 to 4, including the cases that submit
        // nothing.
        EXPECT_EQ(app().history.entries().size(), ++recorded);
        // The server refuses connections: a submission ends in an error text.
        EXPECT_EQ(app().leaderboard.copy_submit_status().empty(), !submitted)
            << settings.value_or("no file");
    }
}

TEST_F(BenchmarkPanelTest, SingleCoreRunIsCollectedOnceIntoScoreHistoryAndFile) {
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    EXPECT_EQ(backend.created, 1);
    ASSERT_TRUE(frames_until([&] { return history_size_is(1); }, drawer()));
    // The result is already collected; these extra frames would add a second entry if a frame
    // could collect it again.
    gui.frames(5, drawer());

    ASSERT_EQ(app().history.entries().size(), 1u);
    const HistoryEntry& entry = app().history.entries()[0];
    EXPECT_EQ(entry.type, EntryType::single);
    EXPECT_EQ(entry.threads, 1);
    EXPECT_EQ(entry.cpu, "Test CPU");
    EXPECT_GT(entry.score, 0);
    EXPECT_EQ(entry.resolution_w, 1920);
    EXPECT_EQ(entry.samples, 128);
    EXPECT_EQ(app().single_score, entry.score);
    EXPECT_EQ(app().multi_score, 0);
    // Collecting clears the flag, which is what keeps later frames from recording the same run.
    EXPECT_FALSE(app().runner.result_ready.load());

    // A second store reads the file from scratch, so the comparison covers what was written and
    // not just what is in memory.
    HistoryStore saved(history_path());
    saved.load();
    EXPECT_EQ(saved.entries(), app().history.entries());
}

TEST_F(BenchmarkPanelTest, MultiCoreButtonNamesAndUsesTheLogicalProcessors) {
    gui.frames(2, drawer());
    gui.click(multi_label(), drawer());
    ASSERT_TRUE(frames_until([&] { return history_size_is(1); }, drawer()));
    const HistoryEntry& entry = app().history.entries()[0];
    EXPECT_EQ(entry.threads, logical_processor_count());
    // With one logical processor the multi-core button runs one thread, and such a run is recorded
    // as single.
    EXPECT_EQ(entry.type, logical_processor_count() == 1 ? EntryType::single : EntryType::multi);
}

TEST_F(BenchmarkPanelTest, RunBothRecordsSingleThenMultiAsTwoEntries) {
    gui.frames(2, drawer());
    gui.click("  Run Both  ", drawer());
    EXPECT_TRUE(app().run_both);
    // The first half brings the history to 1 and the second to 2. The sequence is over only when
    // run_both has dropped as well.
    ASSERT_TRUE(frames_until([&] { return history_size_is(2) && !app().run_both; }, drawer()));
    gui.frames(3, drawer());

    ASSERT_EQ(app().history.entries().size(), 2u);
    EXPECT_EQ(app().history.entries()[0].threads, 1);
    EXPECT_EQ(app().history.entries()[1].threads, logical_processor_count());
    // Each shown score comes from its place in the sequence. With one processor both entries are
    // of type single, yet the second still fills multi_score.
    EXPECT_EQ(app().single_score, app().history.entries()[0].score);
    EXPECT_EQ(app().multi_score, app().history.entries()[1].score);  // whatever its type
    EXPECT_FALSE(app().run_both_multi_started);
    // Each half draws into a texture of its own.
    EXPECT_EQ(backend.created, 2);
}

// A sampler whose clock moves half a second and more per reading, and whose
// processors are 30 % busy while a single-core run is configured and 90 %
// while a multi-core one is: each half of Run Both leaves its own mark.
CpuUsageMonitor monitor_that_tells_the_halves_apart(const BenchmarkRunner& runner) {
    // The callables are stored beyond this function and may be copied. Shared pointers keep one
    // clock and one set of times for all copies. The runner is held by reference and must outlive
    // the monitor.
    auto seconds = std::make_shared<double>(0.0);
    auto times = std::make_shared<SystemTimes>();
    return CpuUsageMonitor([seconds] { return *seconds += 0.6; },
                           [times, &runner]() -> std::optional<SystemTimes> {
                               // For a multi-core run each reading adds 10 idle ticks and 100
                               // kernel ticks, so the busy share is (100 - 10) / 100 = 90 %.
                               const std::uint64_t busy = runner.config().threads == 1 ? 30 : 90;
                               times->idle += 100 - busy;
                               times->kernel += 100;  // kernel time includes idle time
                               return *times;
                           });
}

TEST_F(BenchmarkPanelTest, RunBothThroughTheLayoutSamplesEachHalfAndShowsTheWholeImage) {
    // The sampler tells the halves apart by their thread count; with one processor both would read
    // 30 %.
    if (logical_processor_count() == 1) {
        GTEST_SKIP() << "both halves use one thread here";
    }
    use_medium_runs(app());
    app().cpu_usage = monitor_that_tells_the_halves_apart(app().runner);
    const GuiHarness::Draw layout = [this] { draw_main_layout(app()); };
    gui.frames(2, layout);
    gui.click("  Run Both  ", layout);
    ASSERT_TRUE(
        frames_until([&] { return history_size_is(2) && !app().runner.running.load(); }, layout));
    gui.frames(2, layout);

    // Only the multi-core half is in the graph and the average.
    EXPECT_GT(app().cpu_usage.sample_count(), 0);
    // A single sample left over from the first half would pull this down: one of 30 and one of 90
    // average 60.
    EXPECT_FLOAT_EQ(app().cpu_usage.average(), 90.0f);
    // Every tile reached the texture, the last ones included, and only once.
    const PreviewImage& preview = app().runner.preview;
    EXPECT_EQ(backend.width(), preview.width);
    EXPECT_EQ(backend.texels, preview.pixels());
    EXPECT_EQ(backend.uploads, 0) << "no whole-image copies";
    // The single-core half's last tiles may go unshown: the multi-core half
    // starts in the frame that collects it, on a new texture.
    const auto image = static_cast<std::int64_t>(preview.width) * preview.height;
    // The lower bound is the second half's complete image; the upper bound is both halves' images,
    // each uploaded in full.
    EXPECT_GE(backend.pixels_uploaded, image);
    EXPECT_LE(backend.pixels_uploaded, 2 * image) << "no tile twice";
}

TEST_F(BenchmarkPanelTest, StartButtonsAreDisabledWhileARunIsInProgress) {
    // A slow run is still going when the later clicks arrive. The fixture's destructor cancels it.
    use_slow_runs(app(), true);
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    ASSERT_TRUE(app().runner.running.load());
    // The frame that took the click drew its buttons before the run began; this one draws them
    // disabled, with Cancel present.
    gui.frame(drawer());
    ASSERT_TRUE(gui.shown("  Cancel  "));
    gui.click("  Run Both  ", drawer());
    gui.click(multi_label(), drawer());
    EXPECT_FALSE(app().run_both);
    // With one processor the thread count is 1 for either button, so the texture count below is
    // what shows that no second run began.
    EXPECT_EQ(app().runner.config().threads, 1);
    EXPECT_EQ(backend.created, 1);
}

TEST_F(BenchmarkPanelTest, CancelRecordsNothing) {
    use_slow_runs(app(), true);
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    gui.frame(drawer());
    gui.click("  Cancel  ", drawer());
    wait_for_run_end();
    // Collection happens while drawing, so a cancelled run could only be recorded in these frames.
    gui.frames(3, drawer());
    EXPECT_TRUE(app().history.entries().empty());
    EXPECT_EQ(app().single_score, 0);
    EXPECT_FALSE(gui.shown("  Cancel  "));
}

// The progress line after Cancel: says so, and its part-filled bar is not in
// the finished run's colour; the next run starts afresh.
TEST_F(BenchmarkPanelTest, ACancelledRunSaysSoUnderItsBar) {
    use_slow_runs(app(), true);
    const auto draw = [this] {
        in_window([&] {
            draw_benchmark_panel(app());
            draw_progress_line(app(), nullptr);
        });
    };
    gui.frames(2, draw);
    gui.click("  Single-Core  ", draw);
    // At least one tile must be done, or the bar would be empty and the colour check below would
    // pass without proving anything.
    ASSERT_TRUE(frames_until([&] { return app().runner.preview.tiles_done.load() > 0; }, draw));
    gui.click("  Cancel  ", draw);
    wait_for_run_end();
    gui.frames(2, draw);
    EXPECT_TRUE(gui.text_contains("Cancelled")) << gui.text();
    EXPECT_EQ(gui.vertices_in_colour(IM_COL32(0, 160, 128, 255)), 0) << "the finished colour";

    use_slow_runs(app(), false);
    gui.click("  Single-Core  ", draw);
    ASSERT_TRUE(frames_until([&] { return history_size_is(1); }, draw));
    gui.frames(2, draw);
    EXPECT_FALSE(gui.text_contains("Cancelled"));
    // Finding the colour after a finished run shows that the zero count above was not due to
    // looking for a colour the bar never uses.
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(0, 160, 128, 255)), 0);
}

TEST_F(BenchmarkPanelTest, CancelDuringTheFirstHalfEndsTheSequence) {
    use_slow_runs(app(), true);
    gui.frames(2, drawer());
    gui.click("  Run Both  ", drawer());
    gui.frame(drawer());
    gui.click("  Cancel  ", drawer());
    // The sequence ends with the click itself, before the runner has stopped, so no later frame
    // finds a second half to start.
    EXPECT_FALSE(app().run_both);
    wait_for_run_end();
    gui.frames(3, drawer());
    EXPECT_TRUE(app().history.entries().empty());
    EXPECT_FALSE(app().runner.running.load()) << "the second half never starts";
}

TEST_F(BenchmarkPanelTest, CancelDuringTheSecondHalfKeepsTheFirstResult) {
    gui.frames(2, drawer());
    gui.click("  Run Both  ", drawer());
    // No frame is drawn here, so the first half ends uncollected and the second cannot start yet.
    // That leaves time to switch to slow runs before the next frame starts it.
    wait_for_run_end();
    use_slow_runs(app(), true);  // the second half starts slow
    ASSERT_TRUE(frames_until([&] { return app().run_both_multi_started; }, drawer()));
    ASSERT_TRUE(app().runner.running.load());
    gui.frame(drawer());
    gui.click("  Cancel  ", drawer());
    wait_for_run_end();
    gui.frames(3, drawer());

    // The first half was recorded when it was collected, so cancelling the second takes nothing
    // back.
    ASSERT_EQ(app().history.entries().size(), 1u);
    EXPECT_EQ(app().history.entries()[0].type, EntryType::single);
    EXPECT_GT(app().single_score, 0);
    EXPECT_EQ(app().multi_score, 0);
    EXPECT_FALSE(app().run_both);
}

// The frame that collects the first half starts the second half after the
// buttons were drawn enabled; a press of Run Both released in that frame
// must not turn the second half into a first half.
TEST_F(BenchmarkPanelTest, RunBothPressedAsTheSecondHalfStartsDoesNothing) {
    gui.frames(2, drawer());
    gui.press("  Run Both  ", drawer());  // held, not yet released
    // The button is still held and has started nothing, so the sequence is set up by hand as a
    // click would have left it.
    app().run_both = true;
    app().run_both_multi_started = false;
    app().runner.start(window_run_config(app(), 1));  // the first half, finishing unseen
    wait_for_run_end();
    ASSERT_TRUE(app().runner.result_ready.load());
    // Must come before the release, whose frame starts the second half with the setting in force
    // at that moment.
    use_slow_runs(app(), true);
    gui.release(drawer());  // collects, starts the second half, releases the button

    EXPECT_TRUE(app().run_both);
    // A restarted sequence would have cleared this flag and configured one thread again.
    EXPECT_TRUE(app().run_both_multi_started);
    ASSERT_EQ(app().history.entries().size(), 1u);
    EXPECT_EQ(app().runner.config().threads, logical_processor_count());
}

class ScorePanelTest : public AppFixture {
  protected:
    GuiHarness::Draw drawer() {
        return [this] { in_window([&] { draw_score_panel(app(), nullptr); }); };
    }
};

TEST_F(ScorePanelTest, FreshInstallShowsDashesAndNoBestLine) {
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SC: ---"));
    EXPECT_TRUE(gui.text_contains("MC: ---"));
    EXPECT_FALSE(gui.text_contains("Best:"));
    EXPECT_EQ(gui.vertices_in_colour(ImVec4(0.3f, 0.3f, 0.3f, 1.0f)) > 0, true);
}

TEST_F(ScorePanelTest, ShownScoreAndBestScoreAreSeparate) {
    app().history.append(history_entry(EntryType::single, 1200, "2026-01-01T10:00:00"));
    app().history.append(history_entry(EntryType::single, 1000, "2026-01-02T10:00:00"));
    // The shown score is set apart from the history, whose best is 1200; the panel has to print
    // both numbers.
    app().single_score = 1000;
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SC: 1000"));
    EXPECT_TRUE(gui.text_contains("MC: ---"));
    EXPECT_TRUE(gui.text_contains("Best:"));
    EXPECT_TRUE(gui.text_contains("SC: 1200"));
    // The two leading spaces match only an MC figure in the best line, not the "MC: ---" found
    // above.
    EXPECT_FALSE(gui.text_contains("  MC: "));
}

TEST_F(ScorePanelTest, ShowsTheScoreVersionAndNoBestFromAnOlderOne) {
    HistoryEntry older = history_entry(EntryType::single, 9000, "2025-01-01T10:00:00");
    // 9000 is the highest score in the history, so it would be the best if entries of different
    // score versions were compared.
    older.score_version = kScoreVersion - 1;
    app().history.append(older);
    app().history.append(history_entry(EntryType::single, 1200, "2026-01-01T10:00:00"));
    app().single_score = 1200;
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("Score version " + std::to_string(kScoreVersion)));
    EXPECT_TRUE(gui.text_contains("Best:"));
    EXPECT_TRUE(gui.text_contains("SC: 1200"));
    EXPECT_FALSE(gui.text_contains("9000"));
}

TEST_F(ScorePanelTest, OnlyNonPositiveBestScoresDrawNoBestLine) {
    // An entry exists, but its score of 0 does not count as a best.
    app().history.append(history_entry(EntryType::single, 0, "2026-01-01T10:00:00"));
    app().multi_score = 0;
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.text_contains("Best:"));
    EXPECT_TRUE(gui.text_contains("SC: ---"));
}

}  // namespace
}  // namespace quilvane::test
