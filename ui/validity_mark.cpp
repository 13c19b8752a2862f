#include "ui/validity_mark.h"

#include <imgui.h>

#include <string>

#include "engine/bench/run_checks.h"
#include "history/history_entry.h"
#include "sysinfo/logical_processors.h"
#include "ui/palette.h"

namespace quilvane {

namespace {

constexpr ImVec4 kInvalidRed{1.0f, 0.3f, 0.3f, 1.0f};
constexpr ImVec4 kBusyYellow{1.0f, 0.85f, 0.2f, 1.0f};

}  // namespace

void draw_validity_mark(const AppState& app) {
    const std::string power_note = power_policy_note(app.power_policy);
    if (!power_note.empty()) {
        ImGui::TextColored(palette::kLabelGrey, "%s", power_note.c_str());
    }
    if (app.runner.running.load()) {
        return;
    }
    const BenchResult& r = app.runner.result;
    const char* which = short_name(entry_type_of(r.type));
    if (!r.timer_ok) {
        ImGui::TextColored(kInvalidRed, "%s: timer check failed", which);
        ImGui::TextColored(kInvalidRed, "The run's clock cannot be trusted; it is not recorded.");
        return;
    }
    if (r.valid.has_value()) {
        if (*r.valid) {
            ImGui::TextColored(palette::kLabelGrey, "%s image validated", which);
        } else {
            ImGui::TextColored(kInvalidRed, "INVALID: %d tiles differ", r.invalid_tiles);
            ImGui::TextColored(kInvalidRed, "The processor computed a wrong image (%s).", which);
            return;
        }
    }
    const std::string busy = busy_text(r, logical_processor_count());
    if (!busy.empty()) {
        ImGui::TextColored(kBusyYellow, "%s %s", which, busy.c_str());
    }
}

}  // namespace quilvane
