#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/bench/bench_config.h"
#include "engine/bench/benchmark_runner.h"
#include "engine/bench/run_clocks.h"
#include "engine/bench/scaling_session.h"
#include "engine/bench/stress_session.h"
#include "history/history_store.h"
#include "leaderboard/leaderboard_client.h"
#include "sysinfo/core_classes.h"
#include "sysinfo/cpu_usage_monitor.h"
#include "sysinfo/package_energy.h"
#include "sysinfo/power_policy.h"
#include "sysinfo/system_info.h"
#include "ui/gpu_backend.h"
#include "ui/work_clock.h"

struct ImFont;

namespace quilvane {

// Opens a page in the user's browser; false when it cannot. The program hands in its
// platform's opener, so the panels hold no platform code.
using UrlOpener = std::function<bool(std::string_view)>;

// The one application record: created by the entry point, passed by reference
// to every panel. Members are constructed in declaration order and destroyed in
// reverse, so the runner (which joins its run thread) goes after the history
// and the leaderboard client, and the leaderboard workers are joined first.
struct AppState {
    // The history where the history store's location rule puts it, the
    // compiled-in leaderboard server.
    AppState() = default;
    // The same history, the given leaderboard server.
    explicit AppState(LeaderboardEndpoint leaderboard_endpoint)
        : leaderboard(std::move(leaderboard_endpoint), kNonJsonAnswer) {}
    AppState(std::string history_path, LeaderboardEndpoint leaderboard_endpoint)
        : history(std::move(history_path)),
          leaderboard(std::move(leaderboard_endpoint), kNonJsonAnswer) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    SystemInfo system_info;
    PowerPolicy power_policy;  // noted under the scores when it holds the processor back
    BenchmarkRunner runner;
    StressSession stress;              // the stability window's test
    std::int32_t stress_minutes = 10;  // its chosen duration
    WorkClock stress_clock;            // how long it has gone on
    ScalingSession scaling;            // the scaling window's run
    WorkClock scaling_clock;
    CoreClasses core_classes;  // performance and efficiency processors, said there
    // What judges other programs' load and the timer of the window's runs (none
    // until start-up sets the machine's own).
    RunClocks run_clocks;
    // Reads the package energy around each benchmark run; what the last collected
    // run used, or why that is not known.
    std::unique_ptr<EnergyMeter> energy = open_energy_meter();
    EnergyFigure last_energy;
    // What every run the window starts renders, with that start's thread count:
    // the benchmark's image; test builds of the window choose a smaller one.
    BenchConfig run_config = benchmark_config(1);
    HistoryStore history;
    IGpuBackend* gpu = nullptr;     // not owned; null when there is no preview backend
    std::int32_t single_score = 0;  // shown in the SCORE panel
    std::int32_t multi_score = 0;
    // The lasting choice to submit finished runs (settings.json beside the
    // history), as read at start and changed by the leaderboard panel; with the
    // reason when that file cannot be read or written.
    bool submit_results = true;
    std::string settings_error;
    UrlOpener open_url;  // empty: the "Open result page" button does nothing
    bool run_both = false;
    bool run_both_multi_started = false;
    // The single-core half of the last Run Both, kept for its lines under the
    // scores once the runner holds the multi-core half; none after another start.
    std::optional<BenchResult> run_both_first_half;
    // Finished tiles of the runner's preview already in the preview texture.
    std::size_t preview_tiles_uploaded = 0;
    // Monotonic nanoseconds at which the UI last started a run.
    std::int64_t run_requested_ns = 0;
    ImFont* font_ui = nullptr;  // fonts are owned by the GUI library's atlas
    ImFont* font_mono = nullptr;
    ImFont* font_mono_large = nullptr;
    ImFont* font_title = nullptr;
    float dpi_scale = 1.0f;
    CpuUsageMonitor cpu_usage;  // the centre's graph: benchmark runs only
    // The machine's load while a stability test or a scaling run goes on, shown
    // in their own windows.
    CpuUsageMonitor tool_cpu_usage;
    // Whether the stability and scaling windows are open.
    bool show_stability = false;
    bool show_scaling = false;
    // The panel shows an answer that is not JSON as the JSON library's parse
    // error; only the command line describes it in words.
    static constexpr NonJsonAnswer kNonJsonAnswer = NonJsonAnswer::library_error;
    LeaderboardClient leaderboard{compiled_leaderboard_endpoint(), kNonJsonAnswer};
};

// A stability test or a scaling run is going on.
inline bool tool_running(const AppState& app) {
    return app.stress.running() || app.scaling.running();
}

}  // namespace quilvane
