#include "ui/render_preview_panel.h"

#include <gtest/gtest.h>

#include "tests/ui/app_fixture.h"
#include "tests/ui/texture_recorder.h"
#include "ui/progress_line.h"

namespace quilvane::test {
namespace {

struct FitCase {
    const char* name;
    ImVec2 avail;
    float width, height, pad;
};

class PreviewFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(PreviewFitTest, KeepsTheAspectWithinTheColumn) {
    const FitCase& c = GetParam();
    const PreviewFit fit = fit_preview(1920.0f / 1080.0f, c.avail);
    EXPECT_NEAR(fit.width, c.width, 0.05f);
    EXPECT_NEAR(fit.height, c.height, 0.05f);
    EXPECT_NEAR(fit.pad, c.pad, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFitTest,
    ::testing::Values(
        // area 390, max 884 x 350: 497 high would not fit, so height-limited.
        FitCase{"HeightLimited", ImVec2(900, 600), 622.2f, 350.0f, 138.9f},
        // max 484 x 545: 272.25 high fits, so width-limited.
        FitCase{"WidthLimited", ImVec2(500, 900), 484.0f, 272.25f, 8.0f},
        // exactly at the limit: 16:9 of max_w equals max_h.
        FitCase{"Exact", ImVec2(1616.0f, (900.0f + 40.0f) / 0.65f), 1600.0f, 900.0f, 8.0f}),
    [](const ::testing::TestParamInfo<FitCase>& param_info) { return param_info.param.name; });

// The heading and the live bar fill share the accent colour.
const ImU32 kTeal = IM_COL32(0, 212, 170, 255);

class RenderPreviewTest : public AppFixture {
  protected:
    // Vertices of the accent colour that the heading alone draws.
    int heading_teal() {
        GuiHarness heading_only;
        heading_only.frames(2, [] {
            in_window([] {
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.0f, 0.831f, 0.667f, 1.0f));
                ImGui::Text("RENDER PREVIEW");
                ImGui::PopStyleColor();
            });
        });
        return heading_only.vertices_in_colour(kTeal);
    }

    GuiHarness::Draw drawer() {
        return [this] {
            in_window([&] {
                draw_render_preview(app());
                draw_progress_line(app(), nullptr);
            });
        };
    }
    TextureRecorder backend;
};

TEST_F(RenderPreviewTest, PlaceholderBeforeAnyTextureAndNoUploadWhileIdle) {
    app().gpu = &backend;
    gui.frames(3, drawer());
    EXPECT_EQ(backend.uploads, 0);
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(10, 10, 10, 255)), 0);  // placeholder fill
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(64, 64, 64, 255)), 0);  // its hint text
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(21, 21, 21, 255)), 0);  // empty bar
    EXPECT_EQ(gui.vertices_in_colour(kTeal), heading_teal()) << "no fill";
    EXPECT_FALSE(gui.text_contains("tiles"));
}

TEST_F(RenderPreviewTest, NoBackendStillDrawsThePlaceholder) {
    gui.frames(2, drawer());
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(10, 10, 10, 255)), 0);
}

// Paints a tile of the preview in one colour and records it as finished.
void finish_tile(PreviewImage& preview, std::int32_t x, std::int32_t y, std::uint8_t shade) {
    for (std::int32_t py = y; py < y + 16; ++py) {
        for (std::int32_t px = x; px < x + 16; ++px) {
            preview.store_pixel(px, py, shade, 0, 0);
        }
    }
    preview.finish_tile(Tile{x, y, 16, 16});
}

TEST_F(RenderPreviewTest, UploadsEachFinishedTileOnceIncludingTilesThatFinishAfterTheRun) {
    app().gpu = &backend;
    PreviewImage& preview = app().runner.preview;
    preview.reset(64, 32, 16);
    backend.create_texture(64, 32);
    app().runner.running.store(true);  // a run in progress, as the panel sees it
    gui.frames(2, drawer());
    EXPECT_EQ(backend.rect_uploads, 0) << "no tile finished yet";

    finish_tile(preview, 16, 0, 200);
    finish_tile(preview, 48, 16, 100);
    gui.frames(3, drawer());
    EXPECT_EQ(backend.rect_uploads, 2);
    EXPECT_EQ(backend.pixels_uploaded, 2 * 16 * 16) << "only the finished tiles, once";
    EXPECT_EQ(backend.uploads, 0) << "never the whole image";
    EXPECT_EQ(gui.vertices_in_colour(IM_COL32(10, 10, 10, 255)), 0) << "image, not placeholder";

    // The last tiles finish as the run ends: the next frame still takes them.
    finish_tile(preview, 0, 16, 50);
    app().runner.running.store(false);
    gui.frames(2, drawer());
    EXPECT_EQ(backend.rect_uploads, 3);
    EXPECT_EQ(backend.texels, preview.pixels());
}

TEST_F(RenderPreviewTest, ProgressTextAfterARunShowsCountsAndMeasuredTime) {
    app().runner.preview.tiles_total.store(8160);
    app().runner.preview.tiles_done.store(4080);
    app().runner.result.time_seconds = 12.34;
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("4080 / 8160 tiles  |  50.0%  |  12.3s"));
    EXPECT_GT(gui.vertices_in_colour(IM_COL32(0, 160, 128, 255)), 0);  // after-run fill
    EXPECT_EQ(gui.vertices_in_colour(kTeal), heading_teal()) << "no live fill";
}

TEST_F(RenderPreviewTest, NoTilesMeansNoTextAndNoFill) {
    app().runner.preview.tiles_total.store(0);
    app().runner.preview.tiles_done.store(0);
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.text_contains("tiles"));
    EXPECT_EQ(gui.vertices_in_colour(IM_COL32(0, 160, 128, 255)), 0);
}

TEST_F(RenderPreviewTest, RunningShowsTextAndTheLiveFill) {
    app().runner.preview.tiles_total.store(100);
    app().runner.preview.tiles_done.store(25);
    app().runner.running.store(true);
    gui.frames(2, drawer());
    app().runner.running.store(false);
    EXPECT_TRUE(gui.text_contains("25 / 100 tiles  |  25.0%"));
    EXPECT_GT(gui.vertices_in_colour(kTeal), heading_teal()) << "live fill";
}

// Between the press and the run thread's clock start (the scene is still
// being built) the render has taken no time; an earlier run's start time (or
// none at all) must not show through.
TEST_F(RenderPreviewTest, ElapsedTimeIsZeroUntilTheRunsClockStarts) {
    app().runner.preview.tiles_total.store(100);
    app().runner.preview.tiles_done.store(0);
    app().runner.running.store(true);
    app().run_requested_ns = monotonic_now_ns();
    gui.frames(2, drawer());
    app().runner.running.store(false);
    EXPECT_TRUE(gui.text_contains("0 / 100 tiles  |  0.0%  |  0.0s")) << gui.text();
}

}  // namespace
}  // namespace quilvane::test
