/*
 * Turns a time point into local time text of the form YYYY-MM-DDTHH:MM:SS, to the whole second and
 * without a zone offset.
 */
#include "engine/local_time.h"

#include <ctime>

namespace quilvane {

std::string format_local_time(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(buffer, n);
}

}  // namespace quilvane
