#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "sysinfo/cpu_times.h"
#include "sysinfo/system_info_rules.h"

namespace quilvane {

// Readers of the text files through which Linux describes the machine. They
// are plain text functions so that they can be tested with any content.

// The value of the first "key : value" line of /proc/cpuinfo whose key is
// `key`, without the surrounding whitespace; empty when there is none.
std::string cpuinfo_value(std::string_view cpuinfo, std::string_view key);

// The processor's name from /proc/cpuinfo: on ARM from the cores' implementer and part
// numbers (arm_cpu_parts.h), never from a board's name; elsewhere its "model name".
std::string cpu_name_from_cpuinfo(std::string_view cpuinfo);

// A decimal number such as "2096.019" (surrounding whitespace allowed).
std::optional<double> parse_decimal(std::string_view text);

// A non-negative integer such as "3600000" (surrounding whitespace allowed).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// MemTotal of /proc/meminfo in MiB; 0 when absent.
std::uint64_t meminfo_total_mb(std::string_view meminfo);

// The value of `key` in an os-release file, with its shell quoting removed;
// empty when absent.
std::string os_release_value(std::string_view os_release, std::string_view key);

// A cache size of sysfs such as "48K", "2048K" or "32M"; a bare number is bytes. Nothing
// for a size beyond 64 bits.
std::optional<std::uint64_t> parse_cache_size(std::string_view text);

// "Data", "Instruction" or "Unified" of sysfs.
std::optional<CacheKind> parse_cache_type(std::string_view text);

// Number of distinct (physical package, core) pairs.
std::int32_t count_distinct_cores(std::span<const std::pair<int, int>> package_core_pairs);

// The aggregate "cpu" line of /proc/stat as system times; nothing when the
// line is missing, has fewer than the four first fields or counts too large for
// the times in 100-ns ticks.
std::optional<SystemTimes> parse_proc_stat(std::string_view stat, long ticks_per_second);

}  // namespace quilvane
