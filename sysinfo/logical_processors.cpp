#include "sysinfo/logical_processors.h"

#include "sysinfo/processor_groups.h"

namespace quilvane {

std::int32_t logical_processor_count() {
    // Every group's: on Windows the standard library counts the calling thread's alone.
    return total_of_groups(processor_group_sizes());
}

}  // namespace quilvane
