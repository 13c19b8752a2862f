/*
 * Adds the kernel and user times Windows reports for the current process or thread; a failed query
 * gives 0.0 seconds.
 */
#include <windows.h>

#include "app/process_cpu_time.h"

namespace quilvane {

namespace {

// Joins the two 32-bit halves into one tick count: a high part of 1 and a low part of 0 make
// 4294967296 ticks, about 429.5 seconds.
double seconds_of(const FILETIME& time) {
    ULARGE_INTEGER ticks{};
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) * 1e-7;  // 100-nanosecond units
}

}  // namespace

double process_cpu_seconds() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) {
        return 0.0;
    }
    return seconds_of(kernel) + seconds_of(user);
}

double thread_cpu_seconds() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user) == 0) {
        return 0.0;
    }
    return seconds_of(kernel) + seconds_of(user);
}

}  // namespace quilvane
