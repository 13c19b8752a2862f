#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sysinfo/system_info_rules.h"

namespace quilvane {

// Cache descriptions that x86 processors report through CPUID, for systems
// that do not publish them otherwise.

// One sub-leaf of the deterministic cache parameters (leaf 4, or 0x8000001D on
// AMD): nothing for the terminating null entry.
std::optional<CacheRecord> decode_cache_parameters(std::uint32_t eax, std::uint32_t ebx,
                                                   std::uint32_t ecx);

// AMD's older summary leaves: L1 data from 0x80000005 ECX, L2 from 0x80000006
// ECX and L3 from 0x80000006 EDX. Sizes of 0 give no record.
std::vector<CacheRecord> decode_amd_cache_leaves(std::uint32_t ecx_80000005,
                                                 std::uint32_t ecx_80000006,
                                                 std::uint32_t edx_80000006);

}  // namespace quilvane
