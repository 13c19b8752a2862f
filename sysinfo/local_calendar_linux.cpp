/*
 * Converts through localtime_r, which fills the caller's own std::tm, not shared storage.
 */
#include "sysinfo/local_calendar.h"

namespace quilvane {

std::tm local_calendar_time(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace quilvane
