#include "engine/bench/run_checks.h"

#include <algorithm>
#include <cstdio>

namespace quilvane {

std::optional<OtherLoad> judge_other_load(double machine_busy_seconds, double own_cpu_seconds,
                                          double elapsed_seconds, std::int32_t threads,
                                          std::int32_t logical_processors) {
    if (!(elapsed_seconds >= kShortestJudgedSeconds)) {
        return std::nullopt;
    }
    OtherLoad load;
    // The two clocks count differently (the machine's in scheduler ticks), so a
    // fully loaded machine can show a little less than this process alone.
    const double other = std::max(0.0, machine_busy_seconds - own_cpu_seconds);
    load.percent = other / elapsed_seconds * 100.0;
    const double threshold = threads <= 1
                                 ? kSingleBusyPercent
                                 : kMultiBusyMachinePercent * std::max(1, logical_processors);
    load.busy = load.percent > threshold;
    return load;
}

bool timer_check_passes(const TimerEvidence& e) {
    // Thread times are counted in scheduler quanta on some systems (about 16 ms on
    // Windows, each worker read twice), and wall clocks are stepped by time
    // services; the margins cover that and stay far below any real discrepancy.
    constexpr double kRelative = 0.02;
    constexpr double kCpuSeconds = 0.05;
    constexpr double kWallSeconds = 0.5;
    const double per_thread = e.worker_cpu_seconds / std::max(1, e.threads);
    if (e.elapsed_seconds < per_thread * (1.0 - kRelative) - kCpuSeconds) {
        return false;
    }
    if (e.wall_seconds && e.elapsed_seconds < *e.wall_seconds * (1.0 - kRelative) - kWallSeconds) {
        return false;
    }
    return true;
}

std::string busy_text(const BenchResult& result, std::int32_t logical_processors) {
    if (!result.busy || !result.other_load_percent) {
        return {};
    }
    const double percent = *result.other_load_percent;
    char text[160];
    if (result.threads <= 1) {
        std::snprintf(text, sizeof text, "busy: other programs used %.0f %% of a logical processor",
                      percent);
    } else {
        std::snprintf(text, sizeof text,
                      "busy: other programs used %.0f %% of the machine (%.0f %% of a logical "
                      "processor)",
                      percent / std::max(1, logical_processors), percent);
    }
    return text;
}

}  // namespace quilvane

namespace quilvane {

bool run_counts(const BenchResult& result) {
    return (!result.valid.has_value() || *result.valid) && result.timer_ok;
}

}  // namespace quilvane
