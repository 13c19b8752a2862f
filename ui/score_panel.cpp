/*
 * Shows the current single-core and multi-core scores, the score version, the validity mark and
 * the energy of the last run, then the best scores in the history. It only reads the application
 * state. A score of 0 or less means there is none, both in the two score lines and among the best
 * scores.
 */
#include "ui/score_panel.h"

#include <imgui.h>

#include <string>

#include "engine/bench/score_version.h"
#include "sysinfo/package_energy.h"
#include "ui/font_scope.h"
#include "ui/palette.h"
#include "ui/validity_mark.h"

namespace quilvane {

namespace {

constexpr ImVec4 kNoScoreGrey{0.3f, 0.3f, 0.3f, 1.0f};

void draw_score_line(const char* label, std::int32_t score, const ImVec4& colour) {
    ImGui::TextColored(palette::kLabelGrey, "%s", label);
    ImGui::SameLine();
    if (score > 0) {
        ImGui::TextColored(colour, "%d", score);
    } else {
        ImGui::TextColored(kNoScoreGrey, "---");
    }
}

// The package energy of the last collected run: joules, average watts and points
// per watt, or "n/a" with the reason; never 0 for unknown. Nothing before a run.
void draw_energy_line(const AppState& app) {
    const EnergyFigure& energy = app.last_energy;
    // While a run is in progress the stored energy and the runner's result need not belong
    // together, so nothing is shown. The same goes for an energy record with neither a figure nor
    // a reason.
    if (app.runner.running.load() || (!energy.joules && energy.unavailable.empty())) {
        return;
    }
    const BenchResult& r = app.runner.result;
    const std::string text = energy_text(energy, r.time_seconds, r.score);
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kLabelGrey);
    ImGui::TextWrapped("Energy: %s", text.c_str());
    ImGui::PopStyleColor();
}

}  // namespace

void draw_score_panel(AppState& app, ImFont* font) {
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
    ImGui::Text("SCORE");
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::Spacing();

    {
        // The braces end the font scope after the two scores, so the lines below are drawn outside
        // it.
        const FontScope figures(font);
        draw_score_line("SC:", app.single_score, palette::kAccent);
        draw_score_line("MC:", app.multi_score, palette::kOrange);
    }
    // Scores of another version do not compare with these.
    ImGui::TextColored(palette::kLabelGrey, "Score version %d", kScoreVersion);
    draw_validity_mark(app);
    draw_energy_line(app);

    if (app.history.entries().empty()) {
        return;
    }
    const std::int32_t best_single = app.history.best_score(EntryType::single);
    const std::int32_t best_multi = app.history.best_score(EntryType::multi);
    // Without this the heading "Best:" could stand alone, for a history whose entries hold no
    // positive score of either type.
    if (best_single <= 0 && best_multi <= 0) {
        return;
    }
    ImGui::Spacing();
    ImGui::TextColored(palette::kEmptyGrey, "Best:");
    if (best_single > 0) {
        ImGui::Text("  SC: %d", best_single);
    }
    if (best_multi > 0) {
        ImGui::Text("  MC: %d", best_multi);
    }
}

}  // namespace quilvane
