#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/bench/benchmark_runner.h"

namespace quilvane {

// What the processor's sensors said at one moment; empty when a sensor is missing.
struct StressSensorSample {
    std::optional<double> clock_mhz;
    std::optional<double> temperature_c;
};

// One finished loop of a stability test.
struct StressLoop {
    std::int32_t number = 0;  // from 1
    double seconds = 0.0;
    std::int32_t score = 0;
    std::optional<double> clock_mhz;      // mean of the loop's clock samples
    std::optional<double> temperature_c;  // highest sample of the loop
    std::int32_t invalid_tiles = 0;
};

struct StressSettings {
    BenchConfig config = benchmark_config(1);  // the image and the thread count
    ReferenceDigests reference = benchmark_reference();
    std::int64_t duration_ns = 10LL * 60 * 1'000'000'000;  // no loop starts after this
    bool inject_fault = false;                             // flip a bit in loop 1's image
    std::function<StressSensorSample()> sensors;           // may be empty
    std::int64_t sensor_interval_ns = 500'000'000;
};

enum class StressVerdict { stable, unstable, interrupted };

// The stability test: renders the image again and again and checks every loop's
// image, until the duration has passed and the loop in progress has finished. The
// owner calls poll() regularly (every frame, every 100 ms); the rendering itself runs
// on the runner's threads.
class StressSession {
  public:
    using Clock = std::function<std::int64_t()>;  // monotonic nanoseconds

    StressSession() = default;
    explicit StressSession(Clock clock) : clock_(std::move(clock)) {}
    ~StressSession() { runner_.request_cancel(); }  // the runner then joins at once
    StressSession(const StressSession&) = delete;
    StressSession& operator=(const StressSession&) = delete;

    // Starts a test; does nothing while one is running.
    void start(StressSettings settings);
    // Ends the test: the loop in progress is cancelled and not counted.
    void stop();
    // Samples the sensors when due, records a finished loop and starts the next.
    void poll();

    bool running() const { return running_; }
    bool stopped() const { return stopped_; }  // ended by stop() rather than by time
    const std::vector<StressLoop>& loops() const { return loops_; }
    // Tiles done of the loop in progress, and its tile count.
    std::int32_t tiles_done() const { return runner_.preview.tiles_done.load(); }
    std::int32_t tiles_total() const { return runner_.preview.tiles_total.load(); }
    const BenchConfig& config() const { return settings_.config; }
    // Of the current or last test: its chosen duration, and the time since it
    // started (no loop starts once that reaches the duration).
    std::int64_t duration_ns() const { return settings_.duration_ns; }
    std::int64_t elapsed_ns() const { return now() - started_ns_; }

    // A test stopped while a loop was in progress: that loop's tiles finished by
    // then, and how many of them were checked against the reference (none when the
    // image is not the reference's) and found different. Zeros otherwise.
    struct PartialLoop {
        std::int32_t tiles_done = 0;
        std::int32_t tiles_total = 0;
        std::int32_t checked = 0;
        std::int32_t invalid = 0;
    };
    const PartialLoop& partial_loop() const { return partial_; }

    StressVerdict verdict() const;
    // "STABLE: K loops, 0 errors", "UNSTABLE: E invalid tiles in L of K loops"
    // (a count of 1 in the singular).
    std::string verdict_text() const;
    // Change of the score from the first loop to the last, in per cent (0 with fewer
    // than two loops).
    double score_drift_percent() const;

  private:
    std::int64_t now() const;
    void start_loop();
    void sample_sensors();

    Clock clock_;
    StressSettings settings_;
    BenchmarkRunner runner_;
    std::vector<StressLoop> loops_;
    PartialLoop partial_;
    std::int64_t started_ns_ = 0;
    std::int64_t next_sample_ns_ = 0;
    bool running_ = false;
    bool stopped_ = false;
    // The current loop's sensor samples.
    double clock_sum_ = 0.0;
    std::int32_t clock_count_ = 0;
    std::optional<double> hottest_;
};

// "1 loop", "2 loops": a count and its noun, in the plural unless the count is 1.
std::string count_text(std::size_t count, const std::string& noun);

// "n/a" for a missing reading, else the value with the given decimals.
std::string reading_text(const std::optional<double>& value, int decimals);

}  // namespace quilvane
