/*
 * Reads the CPU clocks of the process and the calling thread as seconds, with 0.0 when a clock
 * cannot be read.
 */
#include <ctime>

#include "app/process_cpu_time.h"

namespace quilvane {

namespace {

double clock_seconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return 0.0;
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

double process_cpu_seconds() {
    return clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
}

double thread_cpu_seconds() {
    return clock_seconds(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace quilvane
