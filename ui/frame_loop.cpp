#include "ui/frame_loop.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sysinfo/logical_processors.h"
#include "ui/font_scope.h"
#include "ui/frame_pacer.h"
#include "ui/main_layout.h"

namespace quilvane {

namespace {

FrameActivity activity_of(WindowShell& shell, const AppState& app) {
    if (shell.hidden()) {
        return FrameActivity::hidden;
    }
    // A scaling run and a stability test are benchmark runs one after another:
    // the window keeps out of their way as it does for one.
    return app.runner.running.load() || app.scaling.running() || app.stress.running()
               ? FrameActivity::running
               : FrameActivity::idle;
}

// What the screen shows that can change without input: a change gets the
// frames that lay out what appeared (a ranking arrived, a run was recorded).
struct ShownState {
    bool running = false;
    std::int32_t requests = 0;
    std::size_t history_entries = 0;
    bool stress_running = false;
    std::size_t stress_loops = 0;
    bool scaling_running = false;
    std::size_t scaling_points = 0;

    static ShownState of(AppState& app) {
        return ShownState{app.runner.running.load(),    app.leaderboard.in_flight.load(),
                          app.history.entries().size(), app.stress.running(),
                          app.stress.loops().size(),    app.scaling.running(),
                          app.scaling.points().size()};
    }
    bool operator==(const ShownState&) const = default;
};

void draw_frame(WindowShell& shell, AppState& app, bool visible) {
    shell.begin_frame();
    ImGui::NewFrame();
    {
        const FontScope ui_font(app.font_ui);
        draw_main_layout(app);
    }
    ImGui::Render();
    if (visible) {
        shell.present_frame();
    }
}

// The processor samplers keep their own clock: between frames the loop wakes
// for their samples without drawing, so a run's graph has its two samples a
// second however rarely the pacer draws. The centre's graph follows the
// benchmark runner; the stability and scaling windows have their own.
void step_cpu_samplers(AppState& app) {
    app.cpu_usage.update(app.runner.running.load());
    app.tool_cpu_usage.update(tool_running(app));
}

double seconds_to_next_sample(const AppState& app) {
    return std::min(app.cpu_usage.seconds_to_next_sample(),
                    app.tool_cpu_usage.seconds_to_next_sample());
}

// Input the GUI library holds but has not handled yet: events taken by the
// poll just before a frame, or the release of a click whose press the last
// frame took (the library handles one per frame). Answered like input that
// woke the wait, or a click waits for the next paced frame.
bool input_waiting() {
    return ImGui::GetCurrentContext()->InputEventsQueue.Size > 0;
}

}  // namespace

void run_frame_loop(WindowShell& shell, AppState& app) {
    FramePacer pacer(static_cast<unsigned>(logical_processor_count()));
    FrameCostMeter meter;
    pacer.start();
    ShownState shown = ShownState::of(app);
    bool input_arrived = false;  // since the last frame
    while (true) {
        step_cpu_samplers(app);
        const FrameActivity activity = activity_of(shell, app);
        input_arrived = input_arrived || input_waiting();
        const double wait = pacer.wait_before_next(shell.now(), activity, input_arrived);
        if (wait > 0.0) {
            const double slice = std::min(wait, seconds_to_next_sample(app));
            const PumpedEvents events = shell.pump_events(slice);
            if (events.quit) {
                return;
            }
            input_arrived = input_arrived || events.input;
            continue;
        }
        if (shell.pump_events(0.0).quit) {
            return;
        }
        const double started = shell.now();
        const double thread_cpu_started = shell.thread_cpu_seconds();
        meter.frame_starting(shell.process_cpu_seconds(), activity);
        draw_frame(shell, app, activity != FrameActivity::hidden);
        pacer.frame_done(started, meter.cost(shell.thread_cpu_seconds() - thread_cpu_started),
                         activity);
        const ShownState now_shown = ShownState::of(app);
        if (input_arrived) {
            pacer.settle();
        } else if (now_shown != shown) {
            pacer.refresh();
        }
        shown = now_shown;
        input_arrived = false;
    }
}

}  // namespace quilvane
