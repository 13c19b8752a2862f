#pragma once

#include <cstdint>
#include <string>

namespace quilvane {

// The machine as described once at start-up.
struct SystemInfo {
    std::string cpu_name;  // processor brand, leading spaces removed
    std::int32_t physical_cores = 0;
    std::int32_t logical_processors = 0;
    double cpu_ghz = 0.0;  // nominal clock
    std::string l1_cache;  // one L1 data cache, e.g. "48 KB"; "N/A" when unknown
    std::string l2_cache;
    std::string l3_cache;
    std::string gpu_name;  // UTF-8
    std::uint64_t gpu_vram_mb = 0;
    std::uint64_t ram_total_mb = 0;
    std::string os_name;
    std::string computer_name;
    // This program runs under another processor's emulation (the x64 program on Windows
    // on ARM): its scores measure the emulator as much as the processor.
    bool emulated = false;

    bool operator==(const SystemInfo&) const = default;
};

// Every field but the graphics adapter's, in declaration order. A source that
// cannot be read leaves its field at the default ("N/A" for the caches).
SystemInfo probe_system_info();

// Fills gpu_name and gpu_vram_mb from the adapter with the most dedicated
// memory; leaves them untouched when no adapter qualifies.
void probe_gpu(SystemInfo& info);

// The processor brand text, leading spaces removed.
std::string read_cpu_brand();

// Sets l1_cache, l2_cache and l3_cache.
void read_cache_sizes(SystemInfo& info);

// Operating system name, version and build.
std::string read_os_name();

}  // namespace quilvane
