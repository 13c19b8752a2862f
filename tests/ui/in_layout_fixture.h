#pragma once

#include <gtest/gtest.h>

#include "app/font_files.h"
#include "tests/ui/gui_harness.h"
#include "ui/font_scope.h"
#include "ui/fonts.h"
#include "ui/main_layout.h"
#include "ui/theme.h"

namespace quilvane::test {

// A panel in the real 1600 x 900 layout, with the real fonts and theme at the
// window's scale (the test's parameter, in DPI), as the shell draws it.
// `PanelFixture` is the panel's own fixture, an AppFixture.
template <class PanelFixture>
class InLayoutFixture : public PanelFixture, public ::testing::WithParamInterface<unsigned> {
  protected:
    InLayoutFixture() {
        apply_theme();
        const LoadedFonts fonts = load_fonts(this->GetParam(), find_font_files());
        AppState& app = this->app();
        app.font_ui = fonts.font_ui;
        app.font_mono = fonts.font_mono;
        app.font_mono_large = fonts.font_mono_large;
        app.font_title = fonts.font_title;
        app.dpi_scale = fonts.dpi_scale;
    }
    GuiHarness::Draw layout() {
        return [this] {
            const FontScope ui_font(this->app().font_ui);
            draw_main_layout(this->app());
        };
    }
};

}  // namespace quilvane::test
