#pragma once

#include <cstdint>
#include <vector>

namespace quilvane {

// The most threads a run takes: Windows' largest machine, 64 processor groups of 64
// logical processors (and the most the leaderboard service accepts in a result).
inline constexpr std::int32_t kMaxRunThreads = 4096;

// The thread counts of a scaling run: 1, 2, 4, … up to the logical processor count
// (which is always included), plus the physical core count when it is not already
// there, none above `max_threads` (0: no cap) nor kMaxRunThreads, in ascending order.
std::vector<std::int32_t> scaling_thread_counts(std::int32_t logical, std::int32_t physical,
                                                std::int32_t max_threads);

// One measured point of the curve.
struct ScalingPoint {
    std::int32_t threads = 0;
    double seconds = 0.0;
    std::int32_t score = 0;
    double speedup = 0.0;       // one thread's time over this one's
    double efficiency = 0.0;    // speed-up per thread
    bool shares_cores = false;  // more threads than physical cores: SMT siblings share one
};

// Speed-up and efficiency against the first point (one thread) and where the
// threads start sharing cores (`physical` 0: unknown, nothing marked).
void complete_scaling_points(std::vector<ScalingPoint>& points, std::int32_t physical);

}  // namespace quilvane
