#pragma once

#include <cstdint>

namespace quilvane {

// The logical processors this machine offers, as the standard library counts
// them, and never below 1 (the count is 0 where it is not known): the thread
// count of a multi-core run, and what other figures are measured against.
std::int32_t logical_processor_count();

}  // namespace quilvane
