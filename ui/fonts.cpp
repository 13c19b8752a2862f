/*
 * Loads the interface and monospace typefaces at two sizes each, scaled for the window's DPI, into
 * the atlas of the current GUI context, which must therefore exist already. A small size that
 * fails takes the built-in font, and a large size that fails reuses its small counterpart, so no
 * returned font pointer stays null.
 */
#include "ui/fonts.h"

#include <imgui.h>

namespace quilvane {

namespace {

constexpr float kUiSize = 16.0f;
constexpr float kMonoSize = 15.0f;
constexpr float kMonoLargeSize = 28.0f;
constexpr float kTitleSize = 24.0f;

// Null when the file is missing or not a font. The flag keeps the library from
// treating a missing file as a programming error: a fallback follows.
ImFont* add_font_file(ImFontAtlas& atlas, const std::string& path, float size_pixels) {
    if (path.empty()) {
        return nullptr;
    }
    ImFontConfig config;
    config.Flags |= ImFontFlags_NoLoadError;
    return atlas.AddFontFromFileTTF(path.c_str(), size_pixels, &config);
}

}  // namespace

// 144 DPI gives 1.5, so the 16-pixel interface font is loaded at 24.
float dpi_scale_for(unsigned dpi) {
    return static_cast<float>(dpi) * (1.0f / 96.0f);
}

LoadedFonts load_fonts(unsigned dpi, const FontFiles& files) {
    LoadedFonts fonts;
    fonts.dpi_scale = dpi_scale_for(dpi);
    const float s = fonts.dpi_scale;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;

    fonts.font_ui = add_font_file(atlas, files.ui, kUiSize * s);
    if (fonts.font_ui == nullptr) {
        fonts.font_ui = atlas.AddFontDefault();
    }
    fonts.font_mono = add_font_file(atlas, files.mono, kMonoSize * s);
    if (fonts.font_mono == nullptr) {
        fonts.font_mono = atlas.AddFontDefault();
    }
    fonts.font_mono_large = add_font_file(atlas, files.mono, kMonoLargeSize * s);
    if (fonts.font_mono_large == nullptr) {
        fonts.font_mono_large = fonts.font_mono;
    }
    fonts.font_title = add_font_file(atlas, files.ui, kTitleSize * s);
    if (fonts.font_title == nullptr) {
        fonts.font_title = fonts.font_ui;
    }

    // Multiplies the style in place, so a second call would compound the factor: 1.5 would become
    // 2.25.
    ImGui::GetStyle().ScaleAllSizes(s);
    return fonts;
}

}  // namespace quilvane
