/*
 * Starts, follows and reports a test that repeats the benchmark in loops for a chosen number of
 * minutes. step_stability_test polls the session and feeds its clock and the load record;
 * draw_stability_panel handles the duration, the Start and Stop buttons and the drawing. Both
 * share app.stress and app.stress_clock, so the step has to go on while the panel is hidden. The
 * verdict is worded differently for a running, a stopped and a completed test, and the plot and
 * table appear once a whole loop is done.
 */
#include "ui/stability_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "sysinfo/cpu_sensors.h"
#include "ui/benchmark_panel.h"
#include "ui/cpu_panel.h"
#include "ui/palette.h"
#include "ui/run_config.h"

namespace quilvane {

namespace {

constexpr std::int32_t kDurations[] = {5, 10, 30, 60};  // minutes
constexpr float kPlotHeight = 90.0f;
constexpr float kRounding = 4.0f;
constexpr float kPointRadius = 2.5f;
constexpr float kProgressHeight = 14.0f;
constexpr float kLoadHeight = 70.0f;
constexpr ImVec4 kInvalidRed{1.0f, 0.3f, 0.3f, 1.0f};

// Uses one thread per logical processor. The clock is started together with the session, as the
// elapsed and remaining times are read from it.
void start_stability_test(AppState& app) {
    StressSettings settings;
    settings.config = window_run_config(app, logical_processor_count());
    // Minutes to nanoseconds in 64 bits: 5 minutes are 300,000,000,000, far more than 32 bits
    // hold.
    settings.duration_ns = static_cast<std::int64_t>(app.stress_minutes) * 60'000'000'000;
    // Captures nothing, so the session can keep and call it without any reference to app or to
    // this function's locals.
    settings.sensors = [] {
        const CpuSensorReading r = read_cpu_sensors();
        return StressSensorSample{r.clock_mhz, r.temperature_c};
    };
    // settings is moved from here and must not be used afterwards.
    app.stress.start(std::move(settings));
    app.stress_clock.started(monotonic_now_ns());
}

// One line per series, each scaled to its own range, on the CPU graph's canvas.
void draw_plot(const std::vector<StressLoop>& loops) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x - 8.0f, 40.0f);
    const ImVec2 p1(p0.x + w, p0.y + kPlotHeight);
    draw->AddRectFilled(p0, p1, IM_COL32(10, 10, 10, 255), kRounding);
    // Lines at 25, 50 and 75% of the canvas height. They do not mark shares of a series' peak,
    // which is drawn at 90%.
    for (int p = 25; p < 100; p += 25) {
        const float y = p1.y - static_cast<float>(p) * kPlotHeight * 0.01f;
        draw->AddLine(ImVec2(p0.x, y), ImVec2(p1.x, y), IM_COL32(26, 26, 26, 255), 1.0f);
    }
    const auto series = [&](auto value, ImU32 colour) {
        // Stays 0, so each series is measured from zero up to its own highest value, and a small
        // drift looks small.
        double lo = 0.0;
        double hi = 0.0;
        std::vector<ImVec2> points;
        for (const StressLoop& loop : loops) {
            if (const std::optional<double> v = value(loop)) {
                hi = std::max(hi, *v);
            }
        }
        // A series with no readings, or none above 0, is left out; this also keeps the division by
        // hi defined.
        if (hi <= lo) {
            return;
        }
        // One loop is a point in the middle; more spread over the width.
        const float step = loops.size() > 1 ? w / static_cast<float>(loops.size() - 1) : 0.0f;
        const float first_x = loops.size() > 1 ? p0.x : p0.x + w * 0.5f;
        // The x position comes from the loop's index, not from the number of points so far. A loop
        // without a reading therefore leaves its place empty, and the line runs straight across
        // it.
        for (std::size_t i = 0; i < loops.size(); ++i) {
            if (const std::optional<double> v = value(loops[i])) {
                // The factor 0.9 below leaves room above the peak: with a highest score of 2000, a
                // loop of 1500 lies 90 * 0.9 * 0.75 = 60.75 pixels up.
                const auto share = static_cast<float>(*v / hi);
                points.emplace_back(first_x + step * static_cast<float>(i),
                                    p1.y - kPlotHeight * 0.9f * share);
            }
        }
        for (std::size_t i = 1; i < points.size(); ++i) {
            draw->AddLine(points[i - 1], points[i], colour, 1.5f);
        }
        for (const ImVec2& point : points) {
            draw->AddCircleFilled(point, kPointRadius, colour);
        }
    };
    // The score is wrapped in an optional so that it fits the same helper as the clock reading,
    // which may be absent.
    series([](const StressLoop& l) { return std::optional<double>(l.score); },
           IM_COL32(0, 212, 170, 221));
    series([](const StressLoop& l) { return l.clock_mhz; }, IM_COL32(255, 107, 53, 221));
    draw->AddRect(p0, p1, IM_COL32(32, 32, 32, 255), kRounding, 0, 1.0f);
    ImGui::Dummy(ImVec2(w, kPlotHeight));
    ImGui::TextColored(palette::kAccent, "score");
    ImGui::SameLine();
    ImGui::TextColored(palette::kOrange, "clock");
}

void draw_loop_table(const std::vector<StressLoop>& loops) {
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##loops", 5, flags, ImVec2(0, 160))) {
        return;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    // One heading is split into two literals because a hex escape takes in all hex digits that
    // follow it, and the C would be read as one more.
    for (const char* heading : {"#", "Score", "MHz",
                                "\xC2\xB0"
                                "C",
                                "Bad"}) {
        ImGui::TableSetupColumn(heading);
    }
    ImGui::TableHeadersRow();
    for (const StressLoop& loop : loops) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Text("%d", loop.number);
        ImGui::TableNextColumn();
        ImGui::Text("%d", loop.score);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(reading_text(loop.clock_mhz, 0).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(reading_text(loop.temperature_c, 1).c_str());
        ImGui::TableNextColumn();
        if (loop.invalid_tiles > 0) {
            ImGui::TextColored(kInvalidRed, "%d", loop.invalid_tiles);
        } else {
            ImGui::Text("0");
        }
    }
    ImGui::EndTable();
}

void wrapped(const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// A test cut short passed nothing: what was checked (whole loops, the finished
// tiles of the loop cut short) and that no error was found so far, without the
// pass colour. Errors found before the stop are a finding, in red.
void draw_stopped(const StressSession& session, double seconds) {
    ImGui::TextColored(palette::kLabelGrey, "Stopped by the user after %s.",
                       clock_text(seconds).c_str());
    // The loop cut short is not part of loops(), so its number is loops + 1 in the texts below.
    const StressSession::PartialLoop& part = session.partial_loop();
    const std::size_t loops = session.loops().size();
    const bool loop_errors =
        std::any_of(session.loops().begin(), session.loops().end(),
                    [](const StressLoop& loop) { return loop.invalid_tiles > 0; });
    if (loops > 0 && loop_errors) {
        ImGui::TextColored(kInvalidRed, "%s", session.verdict_text().c_str());
    }
    // Separate from the verdict above: when both whole loops and the partial one have errors, both
    // lines appear.
    if (part.invalid > 0) {
        wrapped(kInvalidRed, "INVALID: " + std::to_string(part.invalid) + " of " +
                                 std::to_string(part.checked) + " tiles checked in loop " +
                                 std::to_string(loops + 1) + " differ.");
    }
    // With any error shown, the sentence that none was found must not follow.
    if (loop_errors || part.invalid > 0) {
        return;
    }
    // Joins the parts that exist. Three whole loops and 40 of 180 tiles end in ", 0 errors, and 40
    // of 180 tiles of loop 4"; with no whole loop it starts at the tiles.
    std::string checked;
    if (loops > 0) {
        checked = count_text(loops, "loop") + ", 0 errors";
    }
    if (part.checked > 0) {
        checked += (checked.empty() ? "" : ", and ") + std::to_string(part.checked) + " of " +
                   std::to_string(part.tiles_total) + " tiles of loop " + std::to_string(loops + 1);
    }
    if (checked.empty()) {
        wrapped(palette::kLabelGrey, "No tile had finished: nothing was checked.");
        return;
    }
    wrapped(palette::kLabelGrey, "Checked " + checked +
                                     ": no error found so far. The test did not run its "
                                     "full time.");
}

void draw_verdict(const AppState& app) {
    const StressSession& session = app.stress;
    // draw_stopped has given the stopped test its wording, so the verdict below is skipped for it,
    // but the score drift still follows if whole loops exist.
    if (session.stopped()) {
        draw_stopped(session, app.stress_clock.seconds(monotonic_now_ns()));
    }
    if (session.loops().empty()) {
        return;
    }
    const std::string text = session.verdict_text();
    const bool no_errors =
        std::none_of(session.loops().begin(), session.loops().end(),
                     [](const StressLoop& loop) { return loop.invalid_tiles > 0; });
    // While the test runs the verdict stays grey, even with errors; teal or red is kept for a test
    // that ran to its end.
    if (session.running()) {
        ImGui::TextColored(palette::kLabelGrey, "So far: %s", text.c_str());
    } else if (!session.stopped()) {
        ImGui::TextColored(no_errors ? palette::kAccent : kInvalidRed, "%s", text.c_str());
    }
    ImGui::TextColored(palette::kLabelGrey, "Score drift: %+.1f %%", session.score_drift_percent());
}

// The test's share of its duration as a bar, the loop in progress, the time
// gone and left (past the duration, the last loop finishes), and the machine's
// load.
void draw_progress(const AppState& app) {
    const StressSession& session = app.stress;
    const double total = static_cast<double>(session.duration_ns()) * 1e-9;
    const double elapsed = app.stress_clock.seconds(monotonic_now_ns());
    // 150 of 600 seconds give 0.25. Past the duration the bar stays full, and a duration of 0
    // counts as full rather than dividing by zero.
    const float fraction =
        total > 0.0 ? static_cast<float>(std::clamp(elapsed / total, 0.0, 1.0)) : 1.0f;
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, palette::kAccent);
    ImGui::ProgressBar(fraction, ImVec2(-1.0f, kProgressHeight), "");
    ImGui::PopStyleColor();
    ImGui::TextColored(palette::kLabelGrey, "Loop %zu: %d / %d tiles", session.loops().size() + 1,
                       session.tiles_done(), session.tiles_total());
    if (elapsed < total) {
        // The time left is rounded up, so with 0.4 seconds to go it passes 1 and not 0.
        ImGui::TextColored(palette::kLabelGrey, "%s elapsed, %s remaining",
                           clock_text(elapsed).c_str(),
                           clock_text(std::ceil(total - elapsed)).c_str());
    } else {
        ImGui::TextColored(palette::kLabelGrey, "%s elapsed: finishing the last loop",
                           clock_text(elapsed).c_str());
    }
    ImGui::Spacing();
    draw_machine_load(app.tool_cpu_usage, true, kLoadHeight);
}

}  // namespace

void step_stability_test(AppState& app) {
    // Polled first, so that the clock and the load record below see the state the session has just
    // reached.
    app.stress.poll();
    app.stress_clock.observe(app.stress.running(), monotonic_now_ns());
    app.tool_cpu_usage.update(tool_running(app));
}

void draw_stability_panel(AppState& app) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
    ImGui::Text("STABILITY TEST");
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::Spacing();

    // Read once, so a click on Stop does not change the layout within the frame: the progress is
    // still drawn, and the Start button comes with the next one.
    const bool testing = app.stress.running();
    // The duration cannot be changed during a test, and the minutes are read only at the start.
    ImGui::BeginDisabled(testing);
    ImGui::TextColored(palette::kLabelGrey, "Minutes:");
    for (const std::int32_t minutes : kDurations) {
        ImGui::SameLine();
        char label[16];
        std::snprintf(label, sizeof label, "%d", minutes);
        if (ImGui::RadioButton(label, app.stress_minutes == minutes)) {
            app.stress_minutes = minutes;
        }
    }
    ImGui::EndDisabled();

    const float w = ImGui::GetContentRegionAvail().x;
    if (testing) {
        if (ImGui::Button("  Stop  ", ImVec2(w, 30))) {
            app.stress.stop();
        }
        draw_progress(app);
    } else {
        // Another run would compete for the same processors and distort both results, so Start
        // waits for the benchmark and for the scaling run, including one that is winding down.
        const bool other_run = app.runner.running.load() || app.scaling.busy();
        ImGui::BeginDisabled(other_run);
        if (ImGui::Button("  Start  ", ImVec2(w, 30)) && !other_run) {
            start_stability_test(app);
        }
        ImGui::EndDisabled();
    }
    ImGui::Spacing();
    draw_verdict(app);
    if (!app.stress.loops().empty()) {
        ImGui::Spacing();
        draw_plot(app.stress.loops());
        draw_loop_table(app.stress.loops());
    }
}

}  // namespace quilvane
