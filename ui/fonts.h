#pragma once

#include <string>

struct ImFont;

namespace quilvane {

// The font files of the two typefaces: a proportional one for the interface
// and a monospace one for figures. A path that is empty or cannot be loaded
// falls back to the GUI library's built-in font.
struct FontFiles {
    std::string ui;
    std::string mono;
};

// The four fonts, owned by the current context's font atlas, and the scale of
// the window's DPI against 96.
struct LoadedFonts {
    ImFont* font_ui = nullptr;
    ImFont* font_mono = nullptr;
    ImFont* font_mono_large = nullptr;
    ImFont* font_title = nullptr;
    float dpi_scale = 1.0f;
};

// dpi / 96 in single precision, as the product with 1/96.
float dpi_scale_for(unsigned dpi);

// Loads the fonts at 16 (ui), 15 (mono), 28 (large mono) and 24 (title) pixels
// times the DPI scale into the current context's atlas, in that order, so the
// interface font becomes the default; then scales every style size by the same
// factor. Called once, before the first frame.
LoadedFonts load_fonts(unsigned dpi, const FontFiles& files);

}  // namespace quilvane
