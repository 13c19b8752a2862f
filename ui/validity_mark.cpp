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

// A line that wraps at the column's edge, in one colour.
void wrapped_line(const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// The lines of one finished run, named by its test ("SC", "MC").
void draw_run_marks(const BenchResult& r) {
    const std::string which = short_name(entry_type_of(r.type));
    if (!r.timer_ok) {
        wrapped_line(kInvalidRed, which + ": timer check failed");
        wrapped_line(kInvalidRed, "The run's clock cannot be trusted; it is not recorded.");
        return;
    }
    if (r.valid.has_value()) {
        if (*r.valid) {
            wrapped_line(palette::kLabelGrey, which + " image validated");
        } else {
            wrapped_line(kInvalidRed,
                         "INVALID: " + std::to_string(r.invalid_tiles) + " tiles differ");
            wrapped_line(kInvalidRed, "The processor computed a wrong image (" + which + ").");
            return;
        }
    }
    const std::string busy = busy_text(r, logical_processor_count());
    if (!busy.empty()) {
        wrapped_line(kBusyYellow, which + " " + busy);
    }
}

}  // namespace

void draw_validity_mark(const AppState& app) {
    const std::string power_note = power_policy_note(app.power_policy);
    if (!power_note.empty()) {
        ImGui::TextColored(palette::kLabelGrey, "%s", power_note.c_str());
    }
    // Run Both's first half keeps its lines while the second runs and after.
    if (app.run_both_first_half) {
        draw_run_marks(*app.run_both_first_half);
    }
    // A cancelled run has no result: what the runner holds is an earlier run's.
    if (app.runner.running.load() || app.runner.cancel.load()) {
        return;
    }
    draw_run_marks(app.runner.result);
}

}  // namespace quilvane
