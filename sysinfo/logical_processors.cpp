#include "sysinfo/logical_processors.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace quilvane {

std::int32_t logical_processor_count() {
    constexpr auto kMax = static_cast<unsigned>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMax));
}

}  // namespace quilvane
