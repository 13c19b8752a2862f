#include "sysinfo/cpuid_cache.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

// EBX of the deterministic cache leaf for the given geometry.
std::uint32_t geometry(std::uint32_t ways, std::uint32_t partitions, std::uint32_t line_size) {
    return (ways - 1) << 22 | (partitions - 1) << 12 | (line_size - 1);
}

TEST(CpuidCacheParameters, DecodesLevelTypeAndSize) {
    // A 48 KiB, 12-way L1 data cache with 64 sets of 64-byte lines, with the
    // upper EAX bits (sharing and core counts) set as real processors do.
    const auto l1 = decode_cache_parameters(0x1C004121, geometry(12, 1, 64), 63);
    ASSERT_TRUE(l1.has_value());
    EXPECT_EQ(l1->level, 1);
    EXPECT_EQ(l1->kind, CacheKind::Data);
    EXPECT_EQ(l1->size_bytes, 49'152u);

    const auto l1i = decode_cache_parameters(0x22, geometry(8, 1, 64), 63);
    ASSERT_TRUE(l1i.has_value());
    EXPECT_EQ(l1i->kind, CacheKind::Instruction);

    // 1.25 MiB, 10-way, 2048 sets.
    const auto l2 = decode_cache_parameters(0x43, geometry(10, 1, 64), 2047);
    ASSERT_TRUE(l2.has_value());
    EXPECT_EQ(l2->level, 2);
    EXPECT_EQ(l2->kind, CacheKind::Unified);
    EXPECT_EQ(l2->size_bytes, 1'310'720u);

    // The largest fields multiply without overflow.
    const auto big = decode_cache_parameters(0x63, 0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->size_bytes, 1024ull * 1024 * 4096 * (1ull << 32));
}

TEST(CpuidCacheParameters, NullAndReservedTypesEndTheList) {
    EXPECT_FALSE(decode_cache_parameters(0, geometry(8, 1, 64), 63));
    EXPECT_FALSE(decode_cache_parameters(0x24, geometry(8, 1, 64), 63));
}

TEST(AmdCacheLeaves, GiveL1DataL2AndL3) {
    // 48 KiB L1 data, 1 MiB L2, 1016 x 512 KiB L3, low bits holding line
    // sizes and associativity.
    const auto records =
        decode_amd_cache_leaves(48u << 24 | 0x0C0140, 1024u << 16 | 0x8140, 1016u << 18 | 0x3140);
    SystemInfo info;
    apply_cache_records(records, info);
    EXPECT_EQ(info.l1_cache, "48 KB");
    EXPECT_EQ(info.l2_cache, "1 MB");
    EXPECT_EQ(info.l3_cache, "508 MB");
}

TEST(AmdCacheLeaves, ZeroSizesGiveNoRecord) {
    EXPECT_TRUE(decode_amd_cache_leaves(0x140, 0x140, 0x140).empty());
    const auto only_l2 = decode_amd_cache_leaves(0, 512u << 16, 0);
    ASSERT_EQ(only_l2.size(), 1u);
    EXPECT_EQ(only_l2[0].level, 2);
    EXPECT_EQ(only_l2[0].size_bytes, 524'288u);
}

}  // namespace
}  // namespace quilvane
