#include "ui/benchmark_panel.h"

#include <imgui.h>

#include <cstdio>

#include "history/run_record.h"
#include "history/user_settings.h"
#include "leaderboard/run_submission.h"
#include "ui/palette.h"
#include "ui/run_config.h"

namespace quilvane {

namespace {

constexpr float kStartButtonHeight = 35.0f;
constexpr float kCancelButtonHeight = 30.0f;

// The run's result, and the energy its packages used (read as it is taken: the
// frame after the run's end, so it counts that short wait too).
BenchResult take_result(AppState& app) {
    BenchResult r = app.runner.result;
    app.runner.result_ready.store(false);
    app.last_energy = app.energy->stop();
    return r;
}

// A result is taken only when the runner was idle as the frame began: its
// result fields are complete once result_ready is set and running is false.
void collect_finished_run(AppState& app, bool running_at_start) {
    if (running_at_start) {
        return;
    }
    if (app.run_both) {
        if (!app.run_both_multi_started && app.runner.result_ready.load()) {
            const BenchResult r = take_result(app);
            app.single_score = r.score;
            record_result(app, r, app.last_energy.joules);
            app.run_both_first_half = r;
            app.run_both_multi_started = true;
            const std::int32_t n = logical_processor_count();
            if (!app.runner.running.load()) {
                start_run(app, n);
            }
        } else if (app.run_both_multi_started && app.runner.result_ready.load()) {
            const BenchResult r = take_result(app);
            app.multi_score = r.score;
            record_result(app, r, app.last_energy.joules);
            app.run_both = false;
            app.run_both_multi_started = false;
        }
    }
    if (!app.run_both && app.runner.result_ready.load()) {
        const BenchResult r = take_result(app);
        if (r.type == BenchMode::single) {
            app.single_score = r.score;
        } else {
            app.multi_score = r.score;
        }
        record_result(app, r, app.last_energy.joules);
    }
}

void push_button_colours(const ImVec4& normal, const ImVec4& hovered, const ImVec4& active) {
    ImGui::PushStyleColor(ImGuiCol_Button, normal);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
}

}  // namespace

void start_run(AppState& app, std::int32_t threads) {
    const BenchConfig config = window_run_config(app, threads);
    if (!(app.run_both && app.run_both_multi_started)) {
        app.run_both_first_half.reset();  // a new run or sequence: its lines go
    }
    if (app.gpu != nullptr) {
        app.gpu->create_texture(config.width, config.height);
    }
    // The second half of Run Both starts in the frame that collects the first:
    // the sampler must see the first end, or its graph and average mix both.
    app.cpu_usage.update(false);
    app.preview_tiles_uploaded = 0;
    app.run_requested_ns = monotonic_now_ns();
    app.last_energy = {};
    app.energy->start();
    app.runner.start(config);
}

void record_result(AppState& app, const BenchResult& r, std::optional<double> energy_joules) {
    // A failed save shows in the history panel; the submission's outcome in the
    // leaderboard panel's status text.
    RunDestinations to;
    to.history = &app.history;
    // The lasting setting beside the history (quilvane-cli config submit off),
    // read at each run so a change made meanwhile counts.
    if (submit_allowed(load_user_settings(user_settings_path(app.history.path())))) {
        to.submit = [&app](const HistoryEntry& entry, const BenchResult& run) {
            // The machine id lives beside the history; without one the run goes
            // without it (the reason is only for the command line to print).
            std::string id_error;
            const SubmittingMachine machine =
                submitting_machine(app.system_info, app.history.path(), id_error);
            app.leaderboard.start_submit(submission_for(entry, run, machine));
        };
    }
    record_finished_run(r, app.system_info.cpu_name, to, energy_joules);
}

void draw_benchmark_panel(AppState& app) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kOrange);
    ImGui::Text("BENCHMARK");
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::Spacing();

    const bool running_at_start = app.runner.running.load();
    collect_finished_run(app, running_at_start);

    ImGui::BeginDisabled(running_at_start || app.stress.running() || app.scaling.busy());
    const float w = ImGui::GetContentRegionAvail().x;

    push_button_colours(ImVec4(0.0f, 0.5f, 0.4f, 1.0f), ImVec4(0.0f, 0.65f, 0.52f, 1.0f),
                        ImVec4(0.0f, 0.75f, 0.6f, 1.0f));
    if (ImGui::Button("  Single-Core  ", ImVec2(w, kStartButtonHeight)) &&
        !app.runner.running.load()) {
        start_run(app, 1);
    }
    const std::int32_t n = logical_processor_count();
    char multi_label[64];
    std::snprintf(multi_label, sizeof multi_label, "  Multi-Core (%dT)  ", n);
    if (ImGui::Button(multi_label, ImVec2(w, kStartButtonHeight)) && !app.runner.running.load()) {
        start_run(app, n);
    }
    ImGui::PopStyleColor(3);

    push_button_colours(ImVec4(0.6f, 0.25f, 0.1f, 1.0f), ImVec4(0.75f, 0.32f, 0.12f, 1.0f),
                        ImVec4(0.9f, 0.4f, 0.15f, 1.0f));
    // Like the other start buttons, a press while a run is in progress does
    // nothing; this can only happen in the frame that starts the second half of
    // a sequence, and must not turn that run into a first half.
    if (ImGui::Button("  Run Both  ", ImVec2(w, kStartButtonHeight)) &&
        !app.runner.running.load()) {
        app.run_both = true;
        app.run_both_multi_started = false;
        start_run(app, 1);
    }
    ImGui::PopStyleColor(3);
    ImGui::EndDisabled();

    if (running_at_start) {
        ImGui::Spacing();
        if (ImGui::Button("  Cancel  ", ImVec2(w, kCancelButtonHeight))) {
            app.runner.request_cancel();
            app.run_both = false;
        }
    }
}

}  // namespace quilvane
