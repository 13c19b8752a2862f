/*
 * Checks how a SystemInfo becomes display text, first through the single formatters and then
 * through the rows of the whole panel. Missing facts still print, as zeros or N/A, so the set of
 * rows does not depend on what was found.
 */
#include "sysinfo/system_info_text.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

TEST(SystemInfoText, FormatsCountsClockAndMegabytes) {
    SystemInfo info;
    info.physical_cores = 8;
    info.logical_processors = 16;
    EXPECT_EQ(format_core_counts(info), "8C / 16T");
    EXPECT_EQ(format_core_counts(SystemInfo{}), "0C / 0T");
    EXPECT_EQ(format_clock(3.6), "3.60 GHz");
    EXPECT_EQ(format_clock(0.0), "0.00 GHz");
    // The clock is rounded to two decimals, not cut, which would give 2.09.
    EXPECT_EQ(format_clock(2.0960189999999996), "2.10 GHz");
    EXPECT_EQ(format_megabytes(32637), "32637 MB");
    EXPECT_EQ(format_megabytes(0), "0 MB");
    // The largest unsigned 64-bit value would print as negative if it passed through a signed
    // type.
    EXPECT_EQ(format_megabytes(18446744073709551615ull), "18446744073709551615 MB");
}

TEST(SystemInfoText, RowsFollowThePanelOrderWithTwoGaps) {
    // Core counts and clock are left at their defaults, hence 0C / 0T and 0.00 GHz below.
    const SystemInfo info{.cpu_name = "P",
                          .l1_cache = "48 KB",
                          .l2_cache = "1 MB",
                          .l3_cache = "N/A",
                          .gpu_name = "G",
                          .gpu_vram_mb = 8192,
                          .ram_total_mb = 16000,
                          .os_name = "O",
                          .computer_name = "C"};
    const auto rows = system_info_rows(info);
    const std::vector<std::tuple<std::string, std::string, bool>> expected{
        {"CPU", "P", false},    {"Cores", "0C / 0T", false}, {"Freq", "0.00 GHz", false},
        {"L1", "48 KB", false}, {"L2", "1 MB", false},       {"L3", "N/A", false},
        {"GPU", "G", true},     {"VRAM", "8192 MB", false},  {"RAM", "16000 MB", false},
        {"OS", "O", true},      {"PC", "C", false},
    };
    // Stops here on a mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].value, std::get<1>(expected[i])) << rows[i].label;
        EXPECT_EQ(rows[i].gap_before, std::get<2>(expected[i])) << rows[i].label;
    }
}

}  // namespace
}  // namespace quilvane
