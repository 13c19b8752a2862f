#pragma once

#include <imgui.h>

namespace quilvane {

// Pushes a font at the size it was loaded with for the lifetime of the scope;
// does nothing for a null font, so callers draw with the current font then.
class FontScope {
  public:
    explicit FontScope(ImFont* font) : pushed_(font != nullptr) {
        if (pushed_) {
            ImGui::PushFont(font, font->LegacySize);
        }
    }
    ~FontScope() {
        if (pushed_) {
            ImGui::PopFont();
        }
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

  private:
    bool pushed_;
};

}  // namespace quilvane
