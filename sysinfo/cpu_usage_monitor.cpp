/*
 * Turns successive readings of cumulative processor times into busy percentages while a run is in
 * progress. update() drives the work: it follows the run flag, waits out the interval, takes a
 * reading and lets take_sample() compare it with the previous one. Each sample feeds both the
 * plain sum behind average() and the smoothed ring. The first successful reading of a run is only
 * a baseline. Nothing here locks, so calls from several threads have to be serialised by the
 * owner.
 */
#include "sysinfo/cpu_usage_monitor.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quilvane {

float busy_percentage(std::uint64_t idle_delta, std::uint64_t total_delta) {
    if (total_delta == 0) {
        return 0.0f;
    }
    // Idle beyond the total (counters read at slightly different moments)
    // is a negative busy share.
    const float busy_ticks = idle_delta <= total_delta
                                 ? static_cast<float>(total_delta - idle_delta)
                                 : -static_cast<float>(idle_delta - total_delta);
    // With 75 idle ticks out of 100 this gives 25; with 110 idle out of 100 it gives -10, which
    // the clamp below raises to 0.
    float busy = busy_ticks / static_cast<float>(total_delta) * 100.0f;
    if (busy >= 100.0f) {
        busy = 100.0f;
    }
    if (busy < 0.0f) {
        busy = 0.0f;
    }
    return busy;
}

CpuUsageMonitor::CpuUsageMonitor()
    : CpuUsageMonitor(performance_counter_seconds, read_system_times) {}

CpuUsageMonitor::CpuUsageMonitor(Clock clock, TimesSource times)
    : clock_(std::move(clock)), times_(std::move(times)) {}

// The previous tick counts need no reset: first_sample_ makes update() overwrite them before they
// are compared with anything.
void CpuUsageMonitor::start() {
    ring_.fill(0.0f);
    write_index_ = 0;
    sample_count_ = 0;
    active_ = true;
    first_sample_ = true;
    attempted_ = false;
    smoothed_ = 0.0f;
    last_sample_time_ = 0.0;
    busy_sum_ = 0.0;
    busy_samples_ = 0;
}

void CpuUsageMonitor::update(bool run_in_progress) {
    if (!run_in_progress && active_) {
        active_ = false;  // the finished run's data stays for display
    } else if (run_in_progress && !active_) {
        start();
    }
    if (!active_) {
        return;
    }
    const double now = clock_();
    // A wake that a clock's rounding brings a hair early still takes its sample.
    constexpr double kEarlyTolerance = 1e-6;
    if (!first_sample_ && now - last_sample_time_ < kSampleIntervalSeconds - kEarlyTolerance) {
        return;
    }
    // A failed reading also waits a full interval before the next attempt.
    last_sample_time_ = now;
    attempted_ = true;
    const std::optional<SystemTimes> times = times_();
    // The previous counts stay as they were, so the next successful reading covers the longer
    // interval and its busy share is still a ratio over matching ticks.
    if (!times) {
        return;
    }
    if (!first_sample_) {
        take_sample(*times);
    }
    prev_idle_ = times->idle;
    prev_kernel_ = times->kernel;
    prev_user_ = times->user;
    first_sample_ = false;
}

void CpuUsageMonitor::take_sample(const SystemTimes& now) {
    const std::uint64_t total = (now.kernel - prev_kernel_) + (now.user - prev_user_);
    const float busy = busy_percentage(now.idle - prev_idle_, total);
    busy_samples_ += 1;
    busy_sum_ += static_cast<double>(busy);
    // The average starts at 0 and climbs gradually: under a steady load of 100 it is 15 after the
    // first sample and 27.75 after the second.
    smoothed_ = busy * kNewWeight + smoothed_ * kOldWeight;
    ring_[static_cast<std::size_t>(write_index_)] = smoothed_;
    write_index_ = (write_index_ + 1) % kRingSize;
    if (sample_count_ < kRingSize) {
        sample_count_ += 1;
    }
}

double CpuUsageMonitor::seconds_to_next_sample() const {
    if (!active_) {
        return std::numeric_limits<double>::infinity();
    }
    if (!attempted_) {
        return 0.0;
    }
    // An overdue sample would give a negative wait, so the result stops at 0.
    return std::max(0.0, last_sample_time_ + kSampleIntervalSeconds - clock_());
}

float CpuUsageMonitor::average() const {
    if (busy_samples_ == 0) {
        return 0.0f;
    }
    return static_cast<float>(busy_sum_ / static_cast<double>(busy_samples_));
}

}  // namespace quilvane
