#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/bench/benchmark_runner.h"
#include "engine/bench/scaling_plan.h"

namespace quilvane {

struct ScalingSettings {
    BenchConfig shape = benchmark_config(1);  // the image; each point sets its thread count
    ReferenceDigests reference = benchmark_reference();
    std::int32_t logical_processors = 1;
    std::int32_t physical_cores = 0;  // 0: unknown, nothing marked as sharing cores
    std::int32_t max_threads = 0;     // 0: no cap
    RunClocks clocks;                 // judge each point's timer and other programs' load
};

// A thread-scaling run: the image at each thread count of the plan in turn, on a
// runner of its own. The owner calls poll() regularly (every frame, every 100 ms);
// the rendering runs on the runner's threads.
class ScalingSession {
  public:
    ScalingSession() = default;
    ~ScalingSession() { runner_.request_cancel(); }  // the runner then joins at once
    ScalingSession(const ScalingSession&) = delete;
    ScalingSession& operator=(const ScalingSession&) = delete;

    // Starts at the first thread count; does nothing while busy().
    void start(const ScalingSettings& settings);
    // Ends the run: the point in progress is cancelled and not counted.
    void stop();
    // When the point in progress has finished: completes the points, starts the next
    // count and returns the finished point's result (to be checked and recorded).
    std::optional<BenchResult> poll();

    bool running() const { return running_; }
    bool stopped() const { return stopped_; }  // ended before the last point
    // Its threads are still at work: running, or a stopped point winding down.
    bool busy() const { return running_ || runner_.running.load(); }

    const std::vector<std::int32_t>& thread_counts() const { return counts_; }
    // Each finished point and the result it came from, in the same order.
    const std::vector<ScalingPoint>& points() const { return points_; }
    const std::vector<BenchResult>& results() const { return results_; }
    // Of the point in progress.
    std::int32_t current_threads() const { return runner_.config().threads; }
    std::int32_t tiles_done() const { return runner_.preview.tiles_done.load(); }
    std::int32_t tiles_total() const { return runner_.preview.tiles_total.load(); }
    const ScalingSettings& settings() const { return settings_; }

  private:
    void start_point();

    ScalingSettings settings_;
    BenchmarkRunner runner_;
    std::vector<std::int32_t> counts_;
    std::vector<ScalingPoint> points_;
    std::vector<BenchResult> results_;
    bool running_ = false;
    bool stopped_ = false;
};

}  // namespace quilvane
