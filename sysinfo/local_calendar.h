#pragma once

#include <ctime>

namespace quilvane {

// `t` broken down in the local time zone, with the platform's thread-safe call.
std::tm local_calendar_time(std::time_t t);

}  // namespace quilvane
