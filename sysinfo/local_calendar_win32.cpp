/*
 * Converts through localtime_s, whose Windows form takes the result pointer first.
 */
#include "sysinfo/local_calendar.h"

namespace quilvane {

std::tm local_calendar_time(std::time_t t) {
    std::tm local{};
    localtime_s(&local, &t);
    return local;
}

}  // namespace quilvane
