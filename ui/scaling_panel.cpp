/*
 * Runs and shows the measurement of speed-up against thread count. step_scaling_run polls the
 * session, passes a finished point on to the history and keeps the clock and load figures current;
 * draw_scaling_panel only draws and handles the buttons. Both work on app.scaling and
 * app.scaling_clock, so the step must keep being called even when the panel is not drawn. The
 * table, the notes and the plot read the session's points, and the first two also read its
 * results, matched by index.
 */
#include "ui/scaling_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/bench/run_checks.h"
#include "history/run_record.h"
#include "ui/benchmark_panel.h"
#include "ui/cpu_panel.h"
#include "ui/palette.h"
#include "ui/run_config.h"

namespace quilvane {

namespace {

constexpr float kButtonHeight = 30.0f;
constexpr float kPlotHeight = 120.0f;
constexpr float kTableHeight = 150.0f;
constexpr float kProgressHeight = 14.0f;
constexpr float kLoadHeight = 70.0f;
constexpr float kRounding = 4.0f;
constexpr float kPointRadius = 2.5f;
constexpr ImU32 kMeasuredColour = IM_COL32(0, 212, 170, 221);
constexpr ImU32 kSharedColour = IM_COL32(255, 107, 53, 221);  // points whose threads share cores
constexpr ImU32 kIdealColour = IM_COL32(128, 128, 128, 200);
constexpr ImVec4 kInvalidRed{1.0f, 0.3f, 0.3f, 1.0f};
constexpr ImVec4 kBusyYellow{1.0f, 0.85f, 0.2f, 1.0f};
constexpr ImVec4 kStoppedGrey{0.28f, 0.28f, 0.28f, 1.0f};  // a run cut short: not the pass teal
// Marks a row whose threads share cores, as the note under the table says.
constexpr const char* kSharedMark = " *";

const char* thread_noun(std::int32_t threads) {
    return threads == 1 ? "thread" : "threads";
}

// The shape is a copy of the window's run configuration with its thread count set to 1;
// app.run_config itself stays as it was. The clock is started along with the session because the
// panel draws the progress only once that clock has ever been started.
void start_scaling_run(AppState& app) {
    ScalingSettings settings;
    settings.shape = window_run_config(app, 1);
    settings.logical_processors = logical_processor_count();
    settings.physical_cores = app.system_info.physical_cores;
    settings.clocks = app.run_clocks;
    app.scaling.start(settings);
    app.scaling_clock.started(monotonic_now_ns());
}

void draw_machine_lines(const AppState& app) {
    const std::int32_t cores = app.system_info.physical_cores;
    char line[96];
    // A core count of 0 or less means it is not known, and the line says so instead of printing
    // the number.
    if (cores > 0) {
        std::snprintf(line, sizeof line, "%d logical processors, %d physical cores",
                      logical_processor_count(), cores);
    } else {
        std::snprintf(line, sizeof line, "%d logical processors, physical cores unknown",
                      logical_processor_count());
    }
    ImGui::TextColored(palette::kLabelGrey, "%s", line);
    const std::string classes = core_classes_text(app.core_classes);
    if (!classes.empty()) {
        // TextWrapped takes no colour, so the text colour is pushed for it and has to be popped
        // again.
        ImGui::PushStyleColor(ImGuiCol_Text, palette::kLabelGrey);
        ImGui::TextWrapped("%s", classes.c_str());
        ImGui::PopStyleColor();
    }
}

void draw_explanation() {
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kEmptyGrey);
    ImGui::TextWrapped(
        "Renders the benchmark image at 1, 2, 4, ... threads up to all logical "
        "processors; each point is kept in the history, never submitted.");
    ImGui::PopStyleColor();
}

// The share of the plan done: whole points, and the tiles of the one in progress.
float plan_fraction(const ScalingSession& session) {
    // Counts an empty plan as one point, so that the division below is always defined.
    const auto planned =
        static_cast<float>(std::max<std::size_t>(1, session.thread_counts().size()));
    // With 3 of 5 points measured and 90 of 180 tiles done in the fourth, this becomes 3.5 and the
    // result is 0.7. The tiles count only while running, so a stopped run falls back to its whole
    // points.
    float done = static_cast<float>(session.points().size());
    if (session.running() && session.tiles_total() > 0) {
        done +=
            static_cast<float>(session.tiles_done()) / static_cast<float>(session.tiles_total());
    }
    // Keeps the bar within its range even if the counts add up to more than the plan.
    return std::clamp(done / planned, 0.0f, 1.0f);
}

// The run's progress: a bar over the whole plan (grey once stopped), the point in
// progress with its tiles, the time, and the machine's load while it runs.
void draw_progress(const AppState& app) {
    const ScalingSession& session = app.scaling;
    const std::size_t planned = session.thread_counts().size();
    const std::size_t measured = session.points().size();
    const std::string time = clock_text(app.scaling_clock.seconds(monotonic_now_ns()));
    // ProgressBar takes its fill colour from the PlotHistogram style entry.
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram,
                          session.stopped() ? kStoppedGrey : palette::kAccent);
    ImGui::ProgressBar(plan_fraction(session), ImVec2(-1.0f, kProgressHeight), "");
    ImGui::PopStyleColor();
    if (session.running()) {
        const std::int32_t threads = session.current_threads();
        // The point in progress is the one after those measured: with 2 of 5 done it reads "Point
        // 3 of 5".
        ImGui::TextColored(palette::kLabelGrey, "Point %zu of %zu: %d %s, %d / %d tiles",
                           measured + 1, planned, threads, thread_noun(threads),
                           session.tiles_done(), session.tiles_total());
        ImGui::TextColored(palette::kLabelGrey, "%s elapsed", time.c_str());
        ImGui::Spacing();
        draw_machine_load(app.tool_cpu_usage, true, kLoadHeight);
    } else if (session.stopped()) {
        ImGui::TextColored(palette::kLabelGrey, "Stopped after %s: %zu of %zu points measured.",
                           time.c_str(), measured, planned);
    } else {
        // Neither running nor stopped means the plan ran to its end, so the planned count is also
        // the measured one.
        ImGui::TextColored(palette::kLabelGrey, "All %zu points measured in %s.", planned,
                           time.c_str());
    }
}

void draw_point_table(const ScalingSession& session) {
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    // EndTable may be called only after BeginTable has returned true, hence the early return when
    // the table is not visible.
    if (!ImGui::BeginTable("##scaling", 5, flags, ImVec2(0, kTableHeight))) {
        return;
    }
    // Keeps the heading row in view while the points scroll under it.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* heading : {"Threads", "Time", "Score", "Speed-up", "Eff."}) {
        ImGui::TableSetupColumn(heading);
    }
    ImGui::TableHeadersRow();
    for (std::size_t i = 0; i < session.points().size(); ++i) {
        const ScalingPoint& p = session.points()[i];
        // Entry i of results() must belong to the same run as entry i of points(). A run that does
        // not count keeps its row, and only its score turns red.
        const bool counts = run_counts(session.results()[i]);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (p.shares_cores) {
            ImGui::TextColored(palette::kOrange, "%d%s", p.threads, kSharedMark);
        } else {
            ImGui::Text("%d", p.threads);
        }
        ImGui::TableNextColumn();
        ImGui::Text("%.1fs", p.seconds);
        ImGui::TableNextColumn();
        if (counts) {
            ImGui::Text("%d", p.score);
        } else {
            ImGui::TextColored(kInvalidRed, "%d", p.score);
        }
        ImGui::TableNextColumn();
        ImGui::Text("%.2fx", p.speedup);
        ImGui::TableNextColumn();
        // The efficiency is stored as a share, so 0.85 is printed as 85%.
        ImGui::Text("%.0f%%", p.efficiency * 100.0);
    }
    ImGui::EndTable();
}

// What the table cannot say: points that shared cores, and points whose checks failed
// (shown, not kept) or that ran beside other programs.
void draw_point_notes(const ScalingSession& session) {
    const std::vector<ScalingPoint>& points = session.points();
    if (std::any_of(points.begin(), points.end(),
                    [](const ScalingPoint& p) { return p.shares_cores; })) {
        ImGui::TextColored(palette::kOrange, "* threads share cores (SMT)");
    }
    // Each point gets at most one note, the gravest first: a failed timer check hides the tile
    // result, and both hide the note on other programs. An empty r.valid is not reported as
    // INVALID; only a check that was made and failed is.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const BenchResult& r = session.results()[i];
        if (!r.timer_ok) {
            ImGui::TextColored(kInvalidRed, "%d %s: timer check failed; not kept",
                               points[i].threads, thread_noun(points[i].threads));
        } else if (r.valid && !*r.valid) {
            ImGui::TextColored(kInvalidRed, "%d %s: INVALID (%d tiles differ); not kept",
                               points[i].threads, thread_noun(points[i].threads), r.invalid_tiles);
        } else if (const std::string busy = busy_text(r, logical_processor_count());
                   !busy.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, kBusyYellow);
            ImGui::TextWrapped("%d %s: %s", points[i].threads, thread_noun(points[i].threads),
                               busy.c_str());
            ImGui::PopStyleColor();
        }
    }
}

// Speed-up (up) against threads (across), both from the origin to the largest thread
// count of the plan, so the ideal line, speed-up equal to threads, is the diagonal.
void draw_plot(const ScalingSession& session) {
    const std::vector<ScalingPoint>& points = session.points();
    // One scale serves both axes. It is normally the largest planned thread count, but a speed-up
    // above that raises it, so the point stays inside the frame: 8.4 at 8 threads makes top 8.4,
    // and the ideal line then ends at 8 / 8.4 of the way. back() needs a plan that is not empty.
    double top = static_cast<double>(session.thread_counts().back());
    for (const ScalingPoint& p : points) {
        top = std::max(top, p.speedup);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    // A very narrow column would give a zero or negative width, so the plot is at least 40 pixels
    // wide.
    const float w = std::max(ImGui::GetContentRegionAvail().x - 8.0f, 40.0f);
    const ImVec2 p1(p0.x + w, p0.y + kPlotHeight);
    // Maps a point to the screen, where y grows downwards, so the height is taken off the bottom
    // edge. With top = 16, a speed-up of 6 at 8 threads lies half-way across and 120 * 6 / 16 = 45
    // pixels up.
    const auto at = [&](double threads, double speedup) {
        return ImVec2(p0.x + w * static_cast<float>(threads / top),
                      p1.y - kPlotHeight * static_cast<float>(speedup / top));
    };
    draw->AddRectFilled(p0, p1, IM_COL32(10, 10, 10, 255), kRounding);
    const double ideal_end = static_cast<double>(session.thread_counts().back());
    draw->AddLine(at(0.0, 0.0), at(ideal_end, ideal_end), kIdealColour, 1.0f);
    // Starts at the second point, as each segment joins a point to the one before; a single point
    // shows only its dot.
    for (std::size_t i = 1; i < points.size(); ++i) {
        draw->AddLine(at(points[i - 1].threads, points[i - 1].speedup),
                      at(points[i].threads, points[i].speedup), kMeasuredColour, 1.5f);
    }
    // Drawn after the segments so that the dots lie on top of them.
    for (const ScalingPoint& p : points) {
        draw->AddCircleFilled(at(p.threads, p.speedup), kPointRadius,
                              p.shares_cores ? kSharedColour : kMeasuredColour);
    }
    draw->AddRect(p0, p1, IM_COL32(32, 32, 32, 255), kRounding, 0, 1.0f);
    // Advances the layout past the plot, which the draw-list calls do not do; without it the
    // legend would be written over the canvas.
    ImGui::Dummy(ImVec2(w, kPlotHeight));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kMeasuredColour), "speed-up");
    ImGui::SameLine();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kIdealColour), "ideal");
    ImGui::SameLine();
    ImGui::TextColored(palette::kLabelGrey, "against threads, 0 to %.0f", ideal_end);
}

}  // namespace

void step_scaling_run(AppState& app) {
    if (const std::optional<BenchResult> r = app.scaling.poll()) {
        // A failed save shows in the history panel, as for a benchmark run.
        record_scaling_point(*r, app.system_info.cpu_name, app.history);
    }
    // Comes after poll(), so the clock sees the running state that poll() has just left behind.
    app.scaling_clock.observe(app.scaling.running(), monotonic_now_ns());
    // The stability panel's step updates this same load record, and both panels draw from it.
    app.tool_cpu_usage.update(tool_running(app));
}

void draw_scaling_panel(AppState& app) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
    ImGui::Text("THREAD SCALING");
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::Spacing();
    draw_machine_lines(app);
    draw_explanation();

    const float w = ImGui::GetContentRegionAvail().x;
    // running() chooses the button, while busy() below also covers a stopped point that is still
    // winding down. In that time Start is shown but disabled.
    if (app.scaling.running()) {
        if (ImGui::Button("  Stop  ", ImVec2(w, kButtonHeight))) {
            app.scaling.stop();
        }
    } else {
        // A stopped point winds down before the next run may start.
        const bool other_run =
            app.runner.running.load() || app.stress.running() || app.scaling.busy();
        ImGui::BeginDisabled(other_run);
        // The second test repeats the disabled state, so that starting does not depend on the
        // widget alone.
        if (ImGui::Button("  Start  ", ImVec2(w, kButtonHeight)) && !other_run) {
            start_scaling_run(app);
        }
        ImGui::EndDisabled();
    }
    // Comes after the buttons, so a run started in this frame already shows its progress.
    if (app.scaling_clock.ever_started()) {
        draw_progress(app);
    }
    // The plot asks for the last entry of the plan, so it must not be reached before there are
    // points.
    if (app.scaling.points().empty()) {
        return;
    }
    ImGui::Spacing();
    draw_point_table(app.scaling);
    draw_point_notes(app.scaling);
    ImGui::Spacing();
    draw_plot(app.scaling);
}

}  // namespace quilvane
