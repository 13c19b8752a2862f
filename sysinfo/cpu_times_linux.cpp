/*
 * Supplies clocks and processor times on Linux: seconds come from clock_gettime, and the
 * system-wide times from the first line of /proc/stat.
 */
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "sysinfo/cpu_times.h"
#include "sysinfo/linux_text_parsers.h"

namespace quilvane {

double performance_counter_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

// A clock that cannot be read counts as 0 seconds.
double seconds_of_clock(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return 0.0;
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

double own_process_cpu_seconds() {
    return seconds_of_clock(CLOCK_PROCESS_CPUTIME_ID);
}

double own_thread_cpu_seconds() {
    return seconds_of_clock(CLOCK_THREAD_CPUTIME_ID);
}

std::optional<SystemTimes> read_system_times() {
    std::ifstream in("/proc/stat", std::ios::binary);
    std::string first_line;
    // The line that sums all processors comes first in /proc/stat, so the lines per processor
    // after it are not read.
    if (!in || !std::getline(in, first_line)) {
        return std::nullopt;
    }
    return parse_proc_stat(first_line, sysconf(_SC_CLK_TCK));
}

}  // namespace quilvane
