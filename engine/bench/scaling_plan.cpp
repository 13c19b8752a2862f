/*
 * Chooses the thread counts a scaling run measures and works out speed-up and efficiency from the
 * measured times. Both functions work only on the caller's data; the second takes the front point
 * as its baseline, which the ascending plan makes the one-thread run.
 */
#include "engine/bench/scaling_plan.h"

#include <algorithm>

namespace quilvane {

std::vector<std::int32_t> scaling_thread_counts(std::int32_t logical, std::int32_t physical,
                                                std::int32_t max_threads) {
    const std::int32_t top =
        std::clamp(max_threads > 0 ? std::min(logical, max_threads) : logical, 1, kMaxRunThreads);
    std::vector<std::int32_t> counts;
    // Stopping below top keeps it from being added twice: 12 gives 1, 2, 4, 8 and then 12, while 8
    // gives 1, 2, 4 and then 8.
    for (std::int32_t n = 1; n < top; n *= 2) {
        counts.push_back(n);
    }
    counts.push_back(top);
    if (physical > 0 && physical <= top &&
        std::find(counts.begin(), counts.end(), physical) == counts.end()) {
        counts.push_back(physical);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

void complete_scaling_points(std::vector<ScalingPoint>& points, std::int32_t physical) {
    if (points.empty()) {
        return;
    }
    const double one_thread = points.front().seconds;
    for (ScalingPoint& p : points) {
        p.speedup = p.seconds > 0.0 ? one_thread / p.seconds : 0.0;
        p.efficiency = p.threads > 0 ? p.speedup / p.threads : 0.0;
        p.shares_cores = physical > 0 && p.threads > physical;
    }
}

}  // namespace quilvane
