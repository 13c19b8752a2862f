#pragma once

#include <cstdint>

namespace quilvane {

// The logical processors this machine offers, those of every processor group on
// Windows, and never below 1: the thread count of a multi-core run, and what other
// figures are measured against.
std::int32_t logical_processor_count();

}  // namespace quilvane
