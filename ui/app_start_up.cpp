/*
 * Fills the shared application record once. The order matters where one step uses another's
 * outcome: the clocks read here are handed on to the runner, and the two scores come from the
 * history loaded just before them.
 */
#include "ui/app_start_up.h"

#include "sysinfo/core_classes.h"
#include "sysinfo/power_policy.h"
#include "sysinfo/system_info.h"
#include "sysinfo/system_run_clocks.h"
#include "ui/fonts.h"
#include "ui/leaderboard_panel.h"

namespace quilvane {

void start_up_app_state(AppState& app, IGpuBackend& gpu, unsigned dpi,
                        const FontFiles& font_files) {
    app.gpu = &gpu;

    const LoadedFonts fonts = load_fonts(dpi, font_files);
    app.font_ui = fonts.font_ui;
    app.font_mono = fonts.font_mono;
    app.font_mono_large = fonts.font_mono_large;
    app.font_title = fonts.font_title;
    app.dpi_scale = fonts.dpi_scale;

    app.run_clocks = system_run_clocks();
    app.runner.set_clocks(app.run_clocks);
    app.power_policy = read_power_policy();
    app.system_info = probe_system_info();
    // Works on the record assigned just above; called earlier, its findings would be overwritten
    // by that assignment.
    probe_gpu(app.system_info);
    app.core_classes = read_core_classes();

    app.history.load();
    app.single_score = app.history.best_score(EntryType::single);
    app.multi_score = app.history.best_score(EntryType::multi);
    load_submit_setting(app);

    for (const BenchMode mode : kBenchModes) {
        app.leaderboard.start_fetch(mode);
    }
}

}  // namespace quilvane
