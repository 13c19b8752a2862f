#include "ui/validity_mark.h"

#include <imgui.h>

#include "ui/palette.h"

namespace quilvane {

void draw_validity_mark(const AppState& app) {
    if (app.runner.running.load() || !app.runner.result.valid.has_value()) {
        return;
    }
    const BenchResult& r = app.runner.result;
    const char* which = r.type == "single" ? "SC" : "MC";
    if (*r.valid) {
        ImGui::TextColored(palette::kLabelGrey, "%s image validated", which);
        return;
    }
    ImGui::TextColored(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), "INVALID: %d tiles differ", r.invalid_tiles);
    ImGui::TextColored(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), "The processor computed a wrong image (%s).",
                       which);
}

}  // namespace quilvane
