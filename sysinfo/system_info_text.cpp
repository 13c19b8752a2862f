/*
 * Lays out a SystemInfo as labelled text rows for display, formatting the numbers and passing the
 * texts through unchanged.
 */
#include "sysinfo/system_info_text.h"

#include <cstdio>

namespace quilvane {

std::string format_core_counts(const SystemInfo& info) {
    return std::to_string(info.physical_cores) + "C / " + std::to_string(info.logical_processors) +
           "T";
}

std::string format_clock(double ghz) {
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.2f GHz", ghz);
    return text;
}

std::string format_megabytes(unsigned long long megabytes) {
    // The largest 64-bit value has 20 digits, so with " MB" and the terminator it takes 24 of the
    // 32 bytes.
    char text[32] = {};
    std::snprintf(text, sizeof text, "%llu MB", megabytes);
    return text;
}

std::vector<SystemInfoRow> system_info_rows(const SystemInfo& info) {
    // The third value is gap_before; rows that omit it keep the default false.
    return {
        {"CPU", info.cpu_name},
        {"Cores", format_core_counts(info)},
        {"Freq", format_clock(info.cpu_ghz)},
        {"L1", info.l1_cache},
        {"L2", info.l2_cache},
        {"L3", info.l3_cache},
        {"GPU", info.gpu_name, true},
        {"VRAM", format_megabytes(info.gpu_vram_mb)},
        {"RAM", format_megabytes(info.ram_total_mb)},
        {"OS", info.os_name, true},
        {"PC", info.computer_name},
    };
}

}  // namespace quilvane
