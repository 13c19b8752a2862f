/*
 * Supplies clocks and processor times through Win32 calls. FILETIME already counts 100-nanosecond
 * ticks, so system times are passed on unscaled, while process and thread times are turned into
 * seconds.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "sysinfo/cpu_times.h"

namespace quilvane {
namespace {

std::uint64_t ticks_of(const FILETIME& time) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. A
    // high half of 1 and a low half of 0 give 4294967296.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The counter's frequency is fixed at boot, so it is read once.
double performance_frequency() {
    // A local static is initialised exactly once, even when several threads arrive together.
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

double seconds_of(const FILETIME& time) {
    return static_cast<double>(ticks_of(time)) * 1e-7;  // 100-nanosecond units
}

}  // namespace

double own_process_cpu_seconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return seconds_of(kernel) + seconds_of(user);
}

double own_thread_cpu_seconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return seconds_of(kernel) + seconds_of(user);
}

double performance_counter_seconds() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // A counter of 25,000,000 at 10,000,000 counts per second gives 2.5 seconds.
    return static_cast<double>(counter.QuadPart) / performance_frequency();
}

std::optional<SystemTimes> read_system_times() {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) {
        return std::nullopt;
    }
    return SystemTimes{ticks_of(idle), ticks_of(kernel), ticks_of(user)};
}

}  // namespace quilvane
