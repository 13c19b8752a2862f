#include "ui/scaling_panel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/bench/scaling_plan.h"
#include "tests/ui/app_fixture.h"
#include "ui/benchmark_panel.h"
#include "ui/main_layout.h"

namespace quilvane::test {
namespace {

constexpr ImU32 kIdealColour = IM_COL32(128, 128, 128, 200);
constexpr ImU32 kMeasuredColour = IM_COL32(0, 212, 170, 221);

class ScalingPanelTest : public AppFixture {
  protected:
    ~ScalingPanelTest() override { app().scaling.stop(); }

    // The Scaling tab beside the benchmark buttons, stepped as the layout does.
    GuiHarness::Draw drawer() {
        return [this] {
            step_scaling_run(app());
            in_window([&] {
                draw_benchmark_panel(app());
                draw_scaling_panel(app());
            });
        };
    }
    // The thread counts the tab runs on this machine.
    std::vector<std::int32_t> plan() {
        return scaling_thread_counts(logical_processor_count(), app().system_info.physical_cores,
                                     0);
    }
    bool wait_until_idle() {
        return frames_until([&] { return !app().scaling.busy(); }, drawer());
    }
};

// Every point of the plan is measured, shown in the table and the plot, and kept in
// the history as a scaling point: never a best score.
TEST_F(ScalingPanelTest, MeasuresEveryPointAndKeepsThemAsScalingPoints) {
    app().system_info.physical_cores = 1;  // every count above one shares the core
    app().core_classes = {2, 2};
    const std::vector<std::int32_t> counts = plan();
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("2 performance and 2 efficiency logical processors"))
        << gui.text();
    EXPECT_EQ(gui.vertices_in_colour(kIdealColour), 0) << "no plot before the first point";
    gui.click("  Start  ", drawer());
    ASSERT_TRUE(app().scaling.running());
    ASSERT_TRUE(wait_until_idle());
    gui.frames(2, drawer());

    EXPECT_FALSE(app().scaling.stopped());
    ASSERT_EQ(app().scaling.points().size(), counts.size());
    ASSERT_EQ(app().history.entries().size(), counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(app().history.entries()[i].type, EntryType::scaling);
        EXPECT_EQ(app().history.entries()[i].threads, counts[i]);
    }
    EXPECT_EQ(app().history.best_score(EntryType::single), 0);
    EXPECT_EQ(app().history.best_score(EntryType::multi), 0);
    EXPECT_EQ(app().single_score, 0) << "a scaling point is no benchmark score";
    EXPECT_TRUE(gui.text_contains("1.00x")) << gui.text();
    EXPECT_TRUE(gui.text_contains("100%")) << gui.text();
    EXPECT_GT(gui.vertices_in_colour(kIdealColour), 0) << "the ideal line";
    EXPECT_GT(gui.vertices_in_colour(kMeasuredColour), 0) << "the measured points";
    const bool shared = counts.size() > 1;
    EXPECT_EQ(gui.text_contains("threads share cores (SMT)"), shared) << gui.text();
    if (shared) {
        EXPECT_TRUE(gui.text_contains(std::to_string(counts.back()) + " *")) << gui.text();
    }
    std::lock_guard<std::mutex> lock(app().leaderboard.workers_mutex);
    EXPECT_TRUE(app().leaderboard.workers.empty()) << "scaling points are never submitted";
}

// While the scaling run goes on the benchmark buttons start nothing; Stop cancels the
// point in progress, which is not kept, and Start comes back once it has wound down.
TEST_F(ScalingPanelTest, StopCancelsPromptlyAndTheBenchmarkButtonsWaitForIt) {
    use_slow_runs(app(), true);
    gui.frames(2, drawer());
    gui.click("  Start  ", drawer());
    ASSERT_TRUE(app().scaling.running());
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("Point 1 of " + std::to_string(plan().size()) + ": 1 thread, "))
        << gui.text();
    EXPECT_TRUE(gui.text_contains(" elapsed")) << gui.text();
    ASSERT_TRUE(frames_until([&] { return app().tool_cpu_usage.sample_count() >= 2; }, drawer()));
    gui.frames(1, drawer());
    EXPECT_TRUE(gui.text_contains("CPU load: ")) << gui.text();
    EXPECT_EQ(app().cpu_usage.sample_count(), 0) << "the centre's graph is the runner's";
    EXPECT_FALSE(gui.shown("  Start  "));

    gui.click("  Single-Core  ", drawer());
    EXPECT_FALSE(app().runner.running.load()) << "disabled while scaling";

    gui.click("  Stop  ", drawer());
    EXPECT_FALSE(app().scaling.running());
    ASSERT_TRUE(wait_until_idle()) << "the cancelled point ends";
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("Stopped after 0:")) << gui.text();
    EXPECT_TRUE(gui.text_contains(": 0 of " + std::to_string(plan().size()) + " points measured."))
        << gui.text();
    EXPECT_TRUE(gui.text_contains("Renders the benchmark image at 1, 2, 4"))
        << "the explanation stays: " << gui.text();
    EXPECT_GT(gui.vertices_in_colour(ImGui::GetStyleColorVec4(ImGuiCol_FrameBg)), 0)
        << "the plan's bar";
    EXPECT_TRUE(app().scaling.points().empty());
    EXPECT_TRUE(app().history.entries().empty());
    EXPECT_TRUE(gui.shown("  Start  "));
}

TEST_F(ScalingPanelTest, StartWaitsWhileABenchmarkRuns) {
    use_slow_runs(app(), true);
    gui.frames(2, drawer());
    gui.click("  Single-Core  ", drawer());
    ASSERT_TRUE(app().runner.running.load());
    gui.click("  Start  ", drawer());
    EXPECT_FALSE(app().scaling.running()) << "disabled while a benchmark runs";
    app().runner.request_cancel();
    wait_for_run_end();
}

// In the window: its own window beside the stability one, opened from the
// header, the header's running note, the preview's placeholder, and the
// Stability test's Start disabled meanwhile.
TEST_F(ScalingPanelTest, TheWindowSitsBesideStabilityAndHoldsOffTheStabilityTest) {
    use_slow_runs(app(), true);
    const auto layout = [this] { draw_main_layout(app()); };
    gui.frames(3, layout);
    gui.click("Scaling", layout);
    gui.frames(2, layout);
    EXPECT_TRUE(gui.text_contains("THREAD SCALING")) << gui.text();
    gui.click("  Start  ", layout);
    ASSERT_TRUE(app().scaling.running());
    gui.frames(2, layout);
    EXPECT_TRUE(gui.text_contains("RUNNING...")) << gui.text();
    EXPECT_TRUE(gui.text_contains("Scaling run in progress"));

    gui.click("Stability", layout);
    gui.frames(2, layout);
    gui.click("  Start  ", layout);
    EXPECT_FALSE(app().stress.running()) << "disabled while scaling";

    gui.click("  Stop  ", layout);
    EXPECT_TRUE(frames_until([&] { return !app().scaling.busy(); }, layout));
    gui.frames(2, layout);
    EXPECT_FALSE(gui.text_contains("RUNNING..."));
}

}  // namespace
}  // namespace quilvane::test
