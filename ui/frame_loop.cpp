#include "ui/frame_loop.h"

#include <imgui.h>

#include <algorithm>
#include <thread>

#include "ui/font_scope.h"
#include "ui/frame_pacer.h"
#include "ui/main_layout.h"

namespace quilvane {

namespace {

FrameActivity activity_of(WindowShell& shell, const AppState& app) {
    if (shell.hidden()) {
        return FrameActivity::hidden;
    }
    return app.runner.running.load() ? FrameActivity::running : FrameActivity::idle;
}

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

}  // namespace

void run_frame_loop(WindowShell& shell, AppState& app) {
    FramePacer pacer(std::max(1u, std::thread::hardware_concurrency()));
    FrameCostMeter meter;
    bool input_arrived = false;  // since the last frame
    while (true) {
        const FrameActivity activity = activity_of(shell, app);
        const double wait = pacer.wait_before_next(shell.now(), activity, input_arrived);
        if (wait > 0.0) {
            const PumpedEvents events = shell.pump_events(wait);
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
        meter.frame_starting(shell.process_cpu_seconds(), activity);
        draw_frame(shell, app, activity != FrameActivity::hidden);
        pacer.frame_done(started, meter.cost(shell.now() - started), activity);
        input_arrived = false;
    }
}

}  // namespace quilvane
