#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sysinfo/system_info.h"

namespace quilvane {

// Formatting and selection rules of the machine description, independent of
// where their inputs come from.

// Removes leading spaces (0x20 only); a text of spaces only stays as it is.
std::string trim_leading_spaces(std::string_view text);

// The brand text from the EAX, EBX, ECX, EDX values of the CPUID leaves
// 0x80000002..0x80000004, in that order: up to the first zero byte, trimmed.
std::string brand_from_cpuid(const std::array<std::uint32_t, 12>& registers);

// "<n> MB" when at least one MiB, else "<n> KB"; both truncated.
std::string format_cache_size(std::uint64_t bytes);

enum class CacheKind { Unified, Instruction, Data, Trace };

struct CacheRecord {
    int level = 0;
    CacheKind kind = CacheKind::Unified;
    std::uint64_t size_bytes = 0;
};

// L1 from level-1 data caches only; L2 and L3 from any type. A later record of
// the same kind replaces an earlier one: each text is one cache's size, and
// "N/A" when none (or only a zero size) was seen.
void apply_cache_records(std::span<const CacheRecord> records, SystemInfo& info);

// The leading decimal number of `text` as the C library's atol reads it
// (leading whitespace, an optional sign), saturating instead of overflowing.
long long leading_number(std::string_view text);

// The Windows name from the registry's ProductName, DisplayVersion and
// CurrentBuildNumber: "Windows 10" becomes "Windows 11" from build 22000 on.
std::string compose_windows_os_name(std::string_view product_name, std::string_view display_version,
                                    std::string_view build_number);

// PRETTY_NAME, then " (Kernel <release>)"; either part may be missing.
std::string compose_linux_os_name(std::string_view pretty_name, std::string_view kernel_release);

struct GpuCandidate {
    std::string name;
    std::uint64_t memory_bytes = 0;  // dedicated (device-local) memory
};

// Index of the adapter with strictly the most memory, the first one winning a
// tie; nothing when every adapter has 0 bytes.
std::optional<std::size_t> choose_gpu(std::span<const GpuCandidate> candidates);

// Sets gpu_name (cut to `max_name_bytes` at a character boundary) and
// gpu_vram_mb from the chosen candidate, if any.
void apply_gpu_choice(std::span<const GpuCandidate> candidates, std::size_t max_name_bytes,
                      SystemInfo& info);

// The longest prefix of UTF-8 `text` of at most `max_bytes` bytes that does
// not end inside a multi-byte character.
std::string truncate_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace quilvane
