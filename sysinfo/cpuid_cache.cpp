/*
 * Decodes CPUID register values into cache records with level, kind and size in bytes. It executes
 * no CPUID instruction itself; the caller passes in the registers, either of one detailed sub-leaf
 * or of AMD's summary leaves.
 */
#include "sysinfo/cpuid_cache.h"

namespace quilvane {

std::optional<CacheRecord> decode_cache_parameters(std::uint32_t eax, std::uint32_t ebx,
                                                   std::uint32_t ecx) {
    CacheRecord record;
    switch (eax & 0x1F) {
        case 1:
            record.kind = CacheKind::Data;
            break;
        case 2:
            record.kind = CacheKind::Instruction;
            break;
        case 3:
            record.kind = CacheKind::Unified;
            break;
        default:
            return std::nullopt;
    }
    record.level = static_cast<int>((eax >> 5) & 0x7);
    // CPUID stores these counts reduced by one, hence the additions. Stored values of 7, 0, 63 and
    // 63 mean 8 ways, 1 partition, 64-byte lines and 64 sets, which is 32768 bytes.
    const std::uint64_t ways = ((ebx >> 22) & 0x3FF) + 1;
    const std::uint64_t partitions = ((ebx >> 12) & 0x3FF) + 1;
    const std::uint64_t line_size = (ebx & 0xFFF) + 1;
    // Widening comes before the addition, since a register of all ones would otherwise wrap to 0
    // sets.
    const std::uint64_t sets = static_cast<std::uint64_t>(ecx) + 1;
    record.size_bytes = ways * partitions * line_size * sets;
    return record;
}

std::vector<CacheRecord> decode_amd_cache_leaves(std::uint32_t ecx_80000005,
                                                 std::uint32_t ecx_80000006,
                                                 std::uint32_t edx_80000006) {
    constexpr std::uint64_t kKiB = 1024;
    // The top byte is the size in KiB, so 0x20 there means 32 KiB.
    const std::uint64_t l1_data = static_cast<std::uint64_t>(ecx_80000005 >> 24) * kKiB;
    const std::uint64_t l2 = static_cast<std::uint64_t>(ecx_80000006 >> 16) * kKiB;
    // The top 14 bits count blocks of 512 KiB, so 64 there means 32 MiB.
    const std::uint64_t l3 = static_cast<std::uint64_t>(edx_80000006 >> 18) * 512 * kKiB;
    std::vector<CacheRecord> records;
    if (l1_data != 0) {
        records.push_back({1, CacheKind::Data, l1_data});
    }
    if (l2 != 0) {
        records.push_back({2, CacheKind::Unified, l2});
    }
    if (l3 != 0) {
        records.push_back({3, CacheKind::Unified, l3});
    }
    return records;
}

}  // namespace quilvane
