#include <algorithm>
#include <thread>

#include "sysinfo/processor_groups.h"

namespace quilvane {

// Linux schedules every thread on every processor: one group.
std::vector<std::int32_t> processor_group_sizes() {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 1u << 30);
    return {static_cast<std::int32_t>(count)};
}

void place_current_thread_in_group(std::int32_t) {}

}  // namespace quilvane
