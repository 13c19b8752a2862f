#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "sysinfo/cpu_times.h"

namespace quilvane {
namespace {

std::uint64_t ticks_of(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The counter's frequency is fixed at boot, so it is read once.
double performance_frequency() {
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

}  // namespace

double performance_counter_seconds() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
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
