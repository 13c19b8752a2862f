/*
 * Checks the CPU graph panel against a clock and processor times that the test moves itself, so
 * every percentage is known in advance. No benchmark runs: the tests set the runner's running flag
 * directly, and drawing the panel takes the samples. The first frame with the flag set only stores
 * a baseline, so each sample needs an advance() followed by another frame.
 */
#include "ui/cpu_panel.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/app_fixture.h"

namespace quilvane::test {
namespace {

// The live and the dim line differ only in alpha, so counting vertices by exact colour tells which
// one was drawn.
const ImU32 kLiveLine = IM_COL32(0, 212, 170, 221);
const ImU32 kDimLine = IM_COL32(0, 212, 170, 128);
const ImU32 kCanvas = IM_COL32(10, 10, 10, 255);

// A sampler on a clock and processor times the test moves by hand: every
// half-second step adds 100 busy ticks out of 100.
class CpuPanelTest : public AppFixture {
  protected:
    CpuPanelTest() {
        app().cpu_usage = CpuUsageMonitor([this] { return *now_; },
                                          [this] { return std::optional<SystemTimes>(*times_); });
    }
    // Runs before the base destructor, so the flag is down again when the app is cancelled and
    // destroyed.
    ~CpuPanelTest() override { app().runner.running.store(false); }

    void advance() {
        *now_ += 0.5;
        // Idle time stays put while kernel and user time grow, so the busy share of every step is
        // 100 %.
        times_->kernel += 100;
        times_->user += 100;
    }
    GuiHarness::Draw drawer(ImVec2 size = ImVec2(600, 800)) {
        return [this, size] { in_window([&] { draw_cpu_panel(app(), nullptr); }, size); };
    }

    std::shared_ptr<double> now_ = std::make_shared<double>(10.0);
    std::shared_ptr<SystemTimes> times_ = std::make_shared<SystemTimes>();
};

TEST_F(CpuPanelTest, DrawsNothingBeforeTheFirstSample) {
    gui.frames(2, drawer());
    app().runner.running.store(true);
    gui.frame(drawer());  // the baseline only
    EXPECT_EQ(app().cpu_usage.sample_count(), 0);
    EXPECT_FALSE(gui.text_contains("CPU UTILIZATION"));
    EXPECT_EQ(gui.vertices_in_colour(kCanvas), 0);
}

TEST_F(CpuPanelTest, OneSampleShowsValueAndCanvasButNoLine) {
    app().runner.running.store(true);
    gui.frame(drawer());
    advance();
    gui.frame(drawer());
    ASSERT_EQ(app().cpu_usage.sample_count(), 1);
    EXPECT_TRUE(gui.text_contains("CPU UTILIZATION"));
    EXPECT_TRUE(gui.text_contains("15%"));  // 100 % smoothed once
    EXPECT_GT(gui.vertices_in_colour(kCanvas), 0);
    // A line needs two points.
    EXPECT_EQ(gui.vertices_in_colour(kLiveLine), 0);
}

TEST_F(CpuPanelTest, LiveGraphWhileRunningThenDimAverageAfter) {
    app().runner.running.store(true);
    gui.frame(drawer());
    // The smoothed value goes 15, 27.75, 38.59 over the three steps and is shown rounded.
    for (int i = 0; i < 3; ++i) {
        advance();
        gui.frame(drawer());
    }
    EXPECT_GT(gui.vertices_in_colour(kLiveLine), 0);
    EXPECT_TRUE(gui.text_contains("39%"));  // 100 x (1 - 0.85^3) = 38.6

    app().runner.running.store(false);
    gui.frame(drawer());
    // The average is taken over the unsmoothed samples, all 100, so it is not 39.
    EXPECT_TRUE(gui.text_contains("avg 100%"));
    EXPECT_EQ(gui.vertices_in_colour(kLiveLine), 0);
    EXPECT_GT(gui.vertices_in_colour(kDimLine), 0);
}

TEST_F(CpuPanelTest, CanvasKeepsItsMinimumHeightWhenLittleRoomIsLeft) {
    app().runner.running.store(true);
    const auto small = drawer(ImVec2(400, 60));
    gui.frame(small);
    advance();
    float canvas_height = 0;
    gui.frame([&] {
        in_window(
            [&] {
                draw_cpu_panel(app(), nullptr);
                // Reads the size of the last item submitted, so it has to follow the panel
                // directly, inside the same window.
                canvas_height = ImGui::GetItemRectSize().y;
            },
            ImVec2(400, 60));
    });
    // Taller than the whole 60-pixel window: the minimum wins over the room available.
    EXPECT_EQ(canvas_height, 80.0f);
}

}  // namespace
}  // namespace quilvane::test
