#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "engine/bench/bench_config.h"
#include "engine/bench/preview_image.h"
#include "engine/bench/run_clocks.h"
#include "engine/bench/scene.h"
#include "engine/bench/tile_digest.h"
#include "engine/bench/tile_renderer.h"

namespace quilvane {

// The monotonic clock in nanoseconds.
std::int64_t monotonic_now_ns();

// Owns one benchmark run at a time. The UI thread starts, cancels and polls it; the
// run itself happens on a background thread of the runner's own.
class BenchmarkRunner {
  public:
    using Clock = std::function<std::int64_t()>;  // monotonic nanoseconds

    BenchmarkRunner() = default;
    // A runner that times renders with the given clock instead of the monotonic one.
    explicit BenchmarkRunner(Clock clock) : clock_(std::move(clock)) {}
    ~BenchmarkRunner();
    BenchmarkRunner(const BenchmarkRunner&) = delete;
    BenchmarkRunner& operator=(const BenchmarkRunner&) = delete;

    // Starts a run; does nothing while one is in progress.
    void start(const BenchConfig& config);
    void request_cancel() { cancel.store(true); }

    // Monotonic nanoseconds at which the last render started (0 before the first).
    std::int64_t start_time() const { return start_time_.load(std::memory_order_relaxed); }
    // Seconds of the render in progress, from the same monotonic clock.
    double live_elapsed_seconds() const;

    // The digests that runs are checked against (the benchmark's table by default);
    // only while no run is in progress.
    void set_reference(ReferenceDigests reference) { reference_ = reference; }
    // Flips one bit of the next completed run's image before it is checked, to show
    // the check at work; only while no run is in progress.
    void inject_fault_in_next_run() { inject_fault_ = true; }

    // The clocks that judge other programs' load and check the timer of later runs;
    // only while no run is in progress. Without them neither is judged.
    void set_clocks(RunClocks clocks);

    // The configuration of the current or last run.
    const BenchConfig& config() const { return config_; }

    alignas(128) std::atomic<bool> running{false};
    alignas(128) std::atomic<bool> cancel{false};
    alignas(128) std::atomic<bool> result_ready{false};
    PreviewImage preview;  // its tiles_done starts the fourth 128-byte block
    BenchResult result;

  private:
    void run_body(BenchConfig config);
    void validate(const BenchConfig& config);
    // Readings of the run clocks taken just outside the timed render.
    struct ClockReadings {
        std::optional<double> machine_busy;
        double process_cpu = 0.0;
        double wall = 0.0;
    };
    ClockReadings read_clocks() const;
    void judge_trust(const BenchConfig& config, const ClockReadings& before,
                     const ClockReadings& after, double elapsed);

    TileRenderer renderer_{preview};
    Scene scene_;
    std::thread thread_;
    std::atomic<std::int64_t> start_time_{0};
    BenchConfig config_;
    Clock clock_;
    ReferenceDigests reference_ = benchmark_reference();
    bool inject_fault_ = false;
    RunClocks clocks_;
};

// 300000 / seconds, truncated towards zero.
std::int32_t score_for(double seconds);

}  // namespace quilvane
