#pragma once

#include <chrono>
#include <string>

namespace quilvane {

// Whole seconds of t in local time as "%Y-%m-%dT%H:%M:%S".
std::string format_local_time(std::chrono::system_clock::time_point t);

}  // namespace quilvane
