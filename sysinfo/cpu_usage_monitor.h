#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "sysinfo/cpu_times.h"

namespace quilvane {

// Samples how busy the processors are while a benchmark run is in progress.
// It has no thread: its owner calls update() when seconds_to_next_sample()
// says a sample is due (and may call it more often: a call takes a sample only
// when at least half a second has passed since the last one). Each sample is the busy
// share of that interval, smoothed into a ring of the last 300 values; the run's
// average is the mean of the unsmoothed samples. The last run's data stays until
// the next run starts.
class CpuUsageMonitor {
  public:
    static constexpr int kRingSize = 300;
    static constexpr double kSampleIntervalSeconds = 0.5;
    static constexpr float kNewWeight = 0.15f;  // share of the newest sample in the smoothed value
    static constexpr float kOldWeight = 0.85f;

    using Clock = std::function<double()>;  // seconds, monotonic
    using TimesSource = std::function<std::optional<SystemTimes>()>;

    // The system's performance counter and processor times.
    CpuUsageMonitor();
    CpuUsageMonitor(Clock clock, TimesSource times);

    // One step; `run_in_progress` is the runner's running flag for this frame.
    // A rising flag clears everything and takes a baseline; a falling flag
    // stops sampling and keeps the data.
    void update(bool run_in_progress);

    // Seconds on the monitor's clock until update() takes the next sample: 0
    // when due; infinity while no run is being sampled (the rise of the running
    // flag is seen at the owner's next call).
    double seconds_to_next_sample() const;

    // Mean of the clamped, unsmoothed samples of the current or last run; 0
    // without samples.
    float average() const;

    // Smoothed percentages. Below kRingSize samples the valid ones are
    // ring()[0 .. sample_count() - 1], oldest first; once full the oldest is at
    // write_index() and the newest just before it.
    const std::array<float, kRingSize>& ring() const { return ring_; }
    std::int32_t write_index() const { return write_index_; }
    std::int32_t sample_count() const { return sample_count_; }
    float smoothed() const { return smoothed_; }
    bool active() const { return active_; }

  private:
    void start();
    void take_sample(const SystemTimes& now);

    Clock clock_;
    TimesSource times_;

    std::array<float, kRingSize> ring_{};
    std::int32_t write_index_ = 0;
    std::int32_t sample_count_ = 0;
    bool active_ = false;
    bool first_sample_ = true;  // the next reading is the baseline
    bool attempted_ = false;    // a reading was tried since the run started
                                // (a missing baseline is retried at every call,
                                // but not woken for before a full interval)
    float smoothed_ = 0.0f;
    std::uint64_t prev_idle_ = 0;
    std::uint64_t prev_kernel_ = 0;
    std::uint64_t prev_user_ = 0;
    double last_sample_time_ = 0.0;
    double busy_sum_ = 0.0;
    std::int32_t busy_samples_ = 0;
};

// The busy percentage of one interval from its tick differences, clamped to
// 0..100; 0 when no time passed. Idle time counts against the total even when
// the counters disagree, so inconsistent readings give 0, not a wrapped value.
float busy_percentage(std::uint64_t idle_delta, std::uint64_t total_delta);

}  // namespace quilvane
