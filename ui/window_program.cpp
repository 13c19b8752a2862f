#include "ui/window_program.h"

#include <imgui.h>

#include <utility>

#include "ui/app_start_up.h"
#include "ui/frame_loop.h"
#include "ui/theme.h"

namespace quilvane {

int run_window_program(std::unique_ptr<WindowShell> shell,
                       const LeaderboardEndpoint& leaderboard_endpoint,
                       const BenchConfig& run_config, UrlOpener open_url) {
    if (!shell) {
        return 1;
    }
    AppState app(leaderboard_endpoint);
    app.run_config = run_config;
    app.open_url = std::move(open_url);
    run_window_session(*shell, app);
    return 0;
}

void run_window_session(WindowShell& shell, AppState& app) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    apply_theme();
    shell.start_gui_backends();
    start_up_app_state(app, shell.preview_backend(), shell.dpi(), shell.font_files());

    run_frame_loop(shell, app);

    // The run is told to stop first, so no core stays busy while the rest
    // shuts down; the window disappears at once; leaderboard requests are
    // abandoned, not waited for, and end before the GUI and the device go.
    app.runner.request_cancel();
    shell.hide();
    app.leaderboard.abort_all();
    shell.stop_gui_backends();
    ImGui::DestroyContext();
    shell.release_device();
    shell.close_window();
}

}  // namespace quilvane
