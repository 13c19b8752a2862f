#pragma once

#include <cstdint>
#include <optional>

namespace quilvane {

// System-wide processor times summed over all logical processors, in
// 100-nanosecond ticks. As on Windows, kernel time includes idle time, so the
// busy share of an interval is (kernel + user - idle) / (kernel + user).
struct SystemTimes {
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// Monotonic time in seconds (the high-resolution performance counter).
double performance_counter_seconds();

// The current system times, or nothing when the system does not give them.
std::optional<SystemTimes> read_system_times();

// Processor time (user and kernel) of this process, all threads, in seconds.
double own_process_cpu_seconds();
// Processor time (user and kernel) of the calling thread, in seconds.
double own_thread_cpu_seconds();

}  // namespace quilvane
