/*
 * Formats a time point by cutting it to time_t, breaking that down in the local zone and printing
 * it with strftime.
 */
#include "sysinfo/local_time.h"

#include "sysinfo/local_calendar.h"

namespace quilvane {

std::string format_local_time(std::chrono::system_clock::time_point t) {
    const std::tm local = local_calendar_time(std::chrono::system_clock::to_time_t(t));
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(buffer, n);
}

}  // namespace quilvane
