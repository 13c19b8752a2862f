#include "ui/fitted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/gui_harness.h"

namespace quilvane::test {
namespace {

struct FitCase {
    std::string text;
    float width_in_chars;  // of the built-in font's 7-pixel glyphs
    std::string shown;
};

// The built-in font is monospaced, 7 pixels a character.
TEST(FittedTextTest, KeepsWhatFitsAndMarksWhatWasCut) {
    GuiHarness gui;
    gui.frame([] {
        const float glyph = ImGui::CalcTextSize("a").x;
        const std::vector<FitCase> cases{
            {"Submitted OK", 12, "Submitted OK"},
            {"Submitted OK", 40, "Submitted OK"},
            {"Submitted OK", 11, "Submitte..."},
            {"Submitted OK", 3, "..."},
            {"", 0, ""},
            // Two-byte characters are never cut in two: "Zürich" is Z, ü (2 bytes), r, i, c, h.
            {"Z\xC3\xBCrich timed out", 5, "Z\xC3\xBC..."},
        };
        for (const FitCase& c : cases) {
            const FittedText fitted = fit_text_to_width(c.text, c.width_in_chars * glyph);
            EXPECT_EQ(fitted.shown, c.shown) << c.text << " in " << c.width_in_chars;
            EXPECT_EQ(fitted.truncated, fitted.shown != c.text) << c.text;
            EXPECT_LE(ImGui::CalcTextSize(fitted.shown.c_str()).x,
                      std::max(c.width_in_chars * glyph, ImGui::CalcTextSize("...").x));
        }
    });
}

}  // namespace
}  // namespace quilvane::test
