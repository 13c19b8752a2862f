/*
 * Checks what the window tells its user about a stability test and about a benchmark's validity,
 * by clicking labels and searching the drawn text. Work started by a click goes on in the
 * background: frames_until keeps drawing until it gets far enough, and a frame or two more lets
 * the panels show the new state. The StabilityPanelTest cases act on app().stress. The
 * ValidityTest cases first give app().runner the digests of a clean render, then run benchmarks
 * against them or write the wanted state straight into the application.
 */
#include "ui/stability_panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "tests/ui/app_fixture.h"
#include "ui/benchmark_panel.h"
#include "ui/main_layout.h"
#include "ui/run_config.h"
#include "ui/score_panel.h"

namespace quilvane::test {
namespace {

class StabilityPanelTest : public AppFixture {
  protected:
    // A failed ASSERT leaves a test early with the session still running. This body runs before
    // AppFixture is destroyed, so the session ends while the application state still exists.
    ~StabilityPanelTest() override { app().stress.stop(); }

    // The stability tab beside the benchmark buttons, stepped as the layout does.
    GuiHarness::Draw drawer() {
        return [this] {
            // The step comes before the drawing and outside the window, so all three panels show
            // the state it leaves.
            step_stability_test(app());
            in_window([&] {
                draw_benchmark_panel(app());
                draw_score_panel(app(), nullptr);
                draw_stability_panel(app());
            });
        };
    }
};

// The score panel and the benchmark buttons are drawn in the same window, so the test can also try
// to start a benchmark while the stability test runs.
TEST_F(StabilityPanelTest, LoopsUntilStoppedWithTheBenchmarkButtonsDisabled) {
    gui.frames(2, drawer());
    gui.click("10", drawer());  // already the default; 5 is chosen next
    gui.click("5", drawer());
    EXPECT_EQ(app().stress_minutes, 5);
    gui.click("  Start  ", drawer());
    ASSERT_TRUE(app().stress.running());
    // Two loops, because one would not show that the test goes on after its first. It is an ASSERT
    // since the texts below need finished loops.
    ASSERT_TRUE(frames_until([&] { return app().stress.loops().size() >= 2; }, drawer()));
    EXPECT_TRUE(gui.text_contains("So far: STABLE: ")) << gui.text();

    gui.click("  Single-Core  ", drawer());  // disabled: starts nothing
    // Both flags are needed: running alone would also be false for a run that had started and
    // already ended, but that run would have left a result ready.
    EXPECT_FALSE(app().runner.running.load());
    EXPECT_FALSE(app().runner.result_ready.load());
    EXPECT_FALSE(gui.shown("  Start  "));

    gui.click("  Stop  ", drawer());
    gui.frames(2, drawer());
    EXPECT_FALSE(app().stress.running());
    EXPECT_TRUE(gui.text_contains("Stopped by the user after ")) << gui.text();
    EXPECT_TRUE(gui.text_contains(" loops, 0 errors")) << gui.text();
    EXPECT_TRUE(gui.text_contains("no error found so far")) << gui.text();
    EXPECT_TRUE(gui.shown("  Start  "));
    // At least two loops have finished by now, and none of them counts as a benchmark run in the
    // history.
    EXPECT_TRUE(app().history.entries().empty());
}

// Stopped after its first loop: the tab says what was checked, not "STABLE",
// and the plot shows that loop; while it ran, the window said it was running,
// with the time left, and the preview did not invite a benchmark.
TEST_F(StabilityPanelTest, AStoppedTestIsNotAPassAndARunningOneShowsItsProgress) {
    // The whole layout is drawn here, so the tab has to be opened by a click before its Start
    // button can be found.
    const auto layout = [this] { draw_main_layout(app()); };
    gui.frames(3, layout);
    gui.click("Stability", layout);
    gui.frames(2, layout);
    gui.click("  Start  ", layout);
    ASSERT_TRUE(app().stress.running());
    gui.frames(2, layout);
    EXPECT_TRUE(gui.text_contains("RUNNING...")) << gui.text();
    EXPECT_TRUE(gui.text_contains("Stability test running"));
    EXPECT_FALSE(gui.text_contains("Start a benchmark to render"));
    EXPECT_TRUE(gui.text_contains("remaining"));
    EXPECT_TRUE(gui.text_contains("Loop 1: "));

    // Exactly one loop, because the text below says "1 loop": Stop has to be clicked before the
    // second one ends.
    ASSERT_TRUE(frames_until([&] { return app().stress.loops().size() == 1; }, layout));
    gui.click("  Stop  ", layout);
    gui.frames(2, layout);
    EXPECT_TRUE(gui.text_contains("Stopped by the user after ")) << gui.text();
    EXPECT_TRUE(gui.text_contains("Checked 1 loop, 0 errors")) << gui.text();
    EXPECT_FALSE(gui.text_contains("STABLE")) << "a test cut short passed nothing";
    EXPECT_FALSE(gui.text_contains("RUNNING..."));
    // The plot's point has no text to search for, so it is found by its colour. The alpha of 221
    // tells it from opaque shapes in the same green.
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(0, 212, 170, 221)), 0) << "the one loop's point";
}

// The benchmark's own image, stopped before its first loop ends: the tab says how
// long it ran and how many of the finished tiles were checked against the
// benchmark's table, with no error so far; while it ran, the tab showed its own
// bar, tiles, time and the machine's load, and the centre stayed on the runner.
TEST_F(StabilityPanelTest, StoppedBeforeItsFirstLoopItSaysWhatWasChecked) {
    // The full image keeps the first loop unfinished until Stop is clicked; with the small one it
    // could end within a few frames.
    use_slow_runs(app(), true);
    const auto layout = [this] { draw_main_layout(app()); };
    gui.frames(3, layout);
    gui.click("Stability", layout);
    gui.frames(2, layout);
    gui.click("  Start  ", layout);
    ASSERT_TRUE(app().stress.running());
    // The two counts grow independently, so both are awaited: the tiles for the check of at least
    // 4 below, the load samples for the "CPU load: " line.
    ASSERT_TRUE(frames_until(
        [&] { return app().stress.tiles_done() >= 4 && app().tool_cpu_usage.sample_count() >= 2; },
        layout));
    gui.frames(1, layout);
    EXPECT_TRUE(gui.text_contains(" elapsed, ")) << gui.text();
    EXPECT_TRUE(gui.text_contains("CPU load: ")) << gui.text();
    EXPECT_TRUE(gui.text_contains(" / 8160 tiles")) << gui.text();
    // The tab's load samples go to tool_cpu_usage. Had they gone to cpu_usage, the centre would
    // show them as if a benchmark were running.
    EXPECT_EQ(app().cpu_usage.sample_count(), 0) << "the centre's graph is the runner's";
    EXPECT_FALSE(gui.text_contains("CPU UTILIZATION")) << gui.text();

    gui.click("  Stop  ", layout);
    gui.frames(2, layout);
    const StressSession::PartialLoop& part = app().stress.partial_loop();
    // At least 4 and not exactly 4: tiles go on finishing between the wait above and the click on
    // Stop.
    EXPECT_GE(part.checked, 4);
    EXPECT_EQ(part.invalid, 0);
    EXPECT_EQ(part.tiles_total, 8160);
    // Matched only up to "0:", since the rest of the time differs from run to run. The tile count
    // varies too, so the next text is built from part.checked.
    EXPECT_TRUE(gui.text_contains("Stopped by the user after 0:")) << gui.text();
    EXPECT_TRUE(gui.text_contains("Checked " + std::to_string(part.checked) +
                                  " of 8160 tiles of loop 1: no error found so far."))
        << gui.text();
    EXPECT_FALSE(gui.text_contains("STABLE")) << gui.text();
}

// The window's runs, checked against the digests of a clean render of their image.
class ValidityTest : public AppFixture {
  protected:
    // Renders the reference with a runner of its own, so app().runner starts each test without a
    // result or a score from it. The configuration is the one the window's runs use; digests of an
    // image with another size or sample count would not match theirs.
    ValidityTest() {
        BenchmarkRunner clean;
        clean.start(window_run_config(app(), 1));
        // The preview is read only after the run has ended; digests taken earlier would include
        // unfinished tiles.
        while (clean.running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The tile size comes from the same configuration, so the image is cut into the same tiles
        // as the run that is compared with it.
        digests_ = image_tile_digests(clean.preview, window_run_config(app(), 1).tile_size);
        app().runner.set_reference({window_run_config(app(), 1), digests_});
    }
    GuiHarness::Draw drawer() {
        return [this] {
            in_window([&] {
                draw_benchmark_panel(app());
                draw_score_panel(app(), nullptr);
            });
        };
    }
    std::vector<std::uint64_t> digests_;
};

TEST_F(ValidityTest, ARightImageIsMarkedValidatedAndRecorded) {
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    // The score serves as the sign that the run has ended. It is set for an invalid run too, so
    // the failing cases below wait in the same way.
    ASSERT_TRUE(frames_until([&] { return app().single_score > 0; }, drawer()));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SC image validated")) << gui.text();
    EXPECT_FALSE(gui.text_contains("INVALID"));
    EXPECT_EQ(app().history.entries().size(), 1u);
    // The list of workers is shared with other threads, so it is read under its mutex. The lock is
    // taken last, after the final frame, so no drawing happens while it is held.
    std::lock_guard<std::mutex> lock(app().leaderboard.workers_mutex);
    EXPECT_EQ(app().leaderboard.workers.size(), 1u);  // its submission
}

// Run Both: the single-core half keeps its line while the multi-core half runs
// and after it; each half has its own; a new start clears them.
TEST_F(ValidityTest, EachHalfOfRunBothKeepsItsOwnLine) {
    gui.frames(2, drawer());
    gui.click("  Run Both  ", drawer());
    // Waits for the moment the second half starts, so that the next check sees the single-core
    // line before there is a multi-core score.
    ASSERT_TRUE(frames_until([&] { return app().run_both_multi_started; }, drawer()));
    gui.frames(1, drawer());
    EXPECT_TRUE(gui.text_contains("SC image validated")) << gui.text();
    ASSERT_TRUE(frames_until([&] { return app().multi_score > 0; }, drawer()));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SC image validated")) << gui.text();
    EXPECT_TRUE(gui.text_contains("MC image validated")) << gui.text();

    gui.click("  Single-Core  ", drawer());
    // Run Both recorded two entries, one for each half, so the third is this run's. Waiting for
    // single_score would not do, as the first half had already set it.
    ASSERT_TRUE(frames_until([&] { return app().history.entries().size() == 3; }, drawer()));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SC image validated")) << gui.text();
    EXPECT_FALSE(gui.text_contains("MC image validated")) << "the sequence's lines went";
}

TEST_F(ValidityTest, AWrongImageIsShownInvalidAndNeitherRecordedNorSubmitted) {
    // The fault applies to the next run, so it has to be set before the click. It spoils one tile,
    // hence "1 tiles differ" below.
    app().runner.inject_fault_in_next_run();
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    ASSERT_TRUE(frames_until([&] { return app().single_score > 0; }, drawer()));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("INVALID: 1 tiles differ")) << gui.text();
    EXPECT_FALSE(gui.text_contains("validated"));
    EXPECT_TRUE(app().history.entries().empty());
    // The file is checked besides the list in memory, since an entry could be written to disk
    // without showing there.
    EXPECT_FALSE(std::filesystem::exists(history_path()));
    std::lock_guard<std::mutex> lock(app().leaderboard.workers_mutex);
    EXPECT_TRUE(app().leaderboard.workers.empty());  // no submission was started
}

TEST_F(ValidityTest, AFailedTimerCheckIsShownAndNeitherRecordedNorSubmitted) {
    RunClocks clocks;
    // Workers claiming 100 s of processor time each in a render of milliseconds.
    auto readings = std::make_shared<std::atomic<int>>(0);
    // Successive calls return 0, 100, 200 and so on, so two readings in a row are 100 s apart.
    // Copies of the lambda share one counter through the pointer, and it is atomic because worker
    // threads may call it at the same time.
    clocks.thread_cpu_seconds = [readings] { return 100.0 * readings->fetch_add(1); };
    app().runner.set_clocks(clocks);
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    ASSERT_TRUE(frames_until([&] { return app().single_score > 0; }, drawer()));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("SC: timer check failed")) << gui.text();
    EXPECT_FALSE(gui.text_contains("validated"));
    EXPECT_TRUE(app().history.entries().empty());
    std::lock_guard<std::mutex> lock(app().leaderboard.workers_mutex);
    EXPECT_TRUE(app().leaderboard.workers.empty());
}

// No benchmark is run: the note depends on app().power_policy alone. The governor's name is the
// same in both rounds, so the performance flag decides: true gives no note, false gives one.
TEST_F(ValidityTest, APowerPolicyThatHoldsTheProcessorBackIsNotedUnderTheScores) {
    for (const bool performance : {true, false}) {
        app().power_policy = {"powersave", "", "", performance};
        gui.frames(2, drawer());
        EXPECT_EQ(gui.text_contains("power policy: governor powersave (not performance)"),
                  !performance)
            << gui.text();
    }
}

TEST_F(ValidityTest, ABusyRunGetsANoteUnderTheScoreAndACleanOneNone) {
    struct Case {
        std::int32_t threads;
        bool busy;
        const char* note;
    };
    const Case cases[] = {
        {1, true, "SC busy: other programs used 48 % of a logical processor"},
        {1, false, nullptr},
    };
    for (const Case& c : cases) {
        // A reference, so these writes reach the result the panel draws from. No run is needed,
        // and valid = true is enough for the "validated" line.
        BenchResult& r = app().runner.result;
        r.type = BenchMode::single;
        r.threads = c.threads;
        r.valid = true;
        r.other_load_percent = c.busy ? 48.0 : 1.0;
        r.busy = c.busy;
        gui.frames(2, drawer());
        EXPECT_TRUE(gui.text_contains("SC image validated")) << gui.text();
        // The second case reuses the same result, so this also shows that the first case's note
        // goes away once busy is false.
        EXPECT_EQ(gui.text_contains("busy:"), c.busy) << gui.text();
        if (c.note != nullptr) {
            EXPECT_TRUE(gui.text_contains(c.note)) << gui.text();
        }
    }
}

}  // namespace
}  // namespace quilvane::test
