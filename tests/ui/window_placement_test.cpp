#include "ui/window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quilvane {

void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
}

namespace {

struct PlacementCase {
    const char* name;
    ScreenRect work_area;
    float scale;
    WindowFrame frame;
    ScreenRect expected;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FitsTheWorkAreaWithItsFrame) {
    const PlacementCase& c = GetParam();
    const ScreenRect placed = place_main_window(c.work_area, c.scale, c.frame);
    EXPECT_EQ(placed, c.expected);
    // Whatever the case, frame and title bar are inside the work area.
    EXPECT_GE(placed.x - c.frame.left, c.work_area.x);
    EXPECT_GE(placed.y - c.frame.top, c.work_area.y);
    EXPECT_LE(placed.x + placed.width + c.frame.right, c.work_area.x + c.work_area.width);
    EXPECT_LE(placed.y + placed.height + c.frame.bottom, c.work_area.y + c.work_area.height);
}

constexpr WindowFrame kNoFrame{};
constexpr WindowFrame kDecorated{4, 30, 4, 4};  // borders and a title bar

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(
        // Room enough: 1600 x 900 centred in the work area.
        PlacementCase{"FullHd", {0, 0, 1920, 1040}, 1.0f, kNoFrame, {160, 70, 1600, 900}},
        PlacementCase{
            "FullHdDecorated", {0, 0, 1920, 1080}, 1.0f, kDecorated, {160, 103, 1600, 900}},
        PlacementCase{"ExactFit", {0, 0, 1600, 900}, 1.0f, kNoFrame, {0, 0, 1600, 900}},
        // A task bar on the left, and a second monitor left of the primary one.
        PlacementCase{"WorkAreaOffset", {60, 0, 1860, 1080}, 1.0f, kNoFrame, {190, 90, 1600, 900}},
        PlacementCase{
            "NegativeOrigin", {-1920, 0, 1920, 1040}, 1.0f, kNoFrame, {-1760, 70, 1600, 900}},
        // A laptop: the largest window that fits, title bar on screen.
        PlacementCase{"Laptop1366", {0, 0, 1366, 728}, 1.0f, kNoFrame, {0, 0, 1366, 728}},
        PlacementCase{
            "Laptop1366Decorated", {0, 0, 1366, 768}, 1.0f, kDecorated, {4, 30, 1358, 734}},
        PlacementCase{"Laptop1280WideEnoughForNeither",
                      {0, 27, 1280, 773},
                      1.0f,
                      kNoFrame,
                      {0, 27, 1280, 773}},
        PlacementCase{"WideButShort", {0, 0, 2560, 720}, 1.0f, kNoFrame, {480, 0, 1600, 720}},
        // Display scaling: the size grows with the scale, within the work area.
        PlacementCase{"Scale150Qhd", {0, 0, 2560, 1400}, 1.5f, kNoFrame, {80, 25, 2400, 1350}},
        PlacementCase{"Scale150FullHd", {0, 0, 1920, 1040}, 1.5f, kNoFrame, {0, 0, 1920, 1040}},
        PlacementCase{"Scale200Uhd", {0, 0, 3840, 2100}, 2.0f, kDecorated, {320, 163, 3200, 1800}},
        PlacementCase{"Scale125", {0, 0, 2560, 1440}, 1.25f, kNoFrame, {280, 157, 2000, 1125}},
        // A scale the system could not tell counts as 1.
        PlacementCase{"UnknownScale", {0, 0, 1920, 1080}, 0.0f, kNoFrame, {160, 90, 1600, 900}}),
    [](const ::testing::TestParamInfo<PlacementCase>& param_info) {
        return param_info.param.name;
    });

}  // namespace
}  // namespace quilvane
