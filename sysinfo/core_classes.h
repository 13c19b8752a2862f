#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// Logical processors of the fast and of the slower kind on a machine that mixes
// performance and efficiency cores; both 0 when the system does not tell classes
// apart (all processors alike, or nothing to read).
struct CoreClasses {
    std::int32_t performance = 0;
    std::int32_t efficiency = 0;
};

// One rating per logical processor (a capacity, a top frequency or an efficiency
// class, higher meaning faster): those with the highest are performance processors,
// all others efficiency ones.
CoreClasses classify_cores(const std::vector<std::int64_t>& ratings);

// Linux, below a sysfs root: each processor's cpu_capacity, or where any is missing
// its cpufreq/cpuinfo_max_freq, or where neither is published (ARM servers and virtual
// machines) the tiers of the ARM core designs that `cpuinfo` (/proc/cpuinfo) lists.
CoreClasses read_linux_core_classes(const std::string& sysfs_root, std::string_view cpuinfo = {});

// The same from the texts of each processor's cpu_capacity and cpufreq/cpuinfo_max_freq
// (empty where a file is missing) and of /proc/cpuinfo.
CoreClasses core_classes_from(std::span<const std::string> capacities,
                              std::span<const std::string> top_frequencies,
                              std::string_view cpuinfo);

// A processor's rating as sysfs writes it (cpu_capacity, cpuinfo_max_freq): the file's first
// word, a whole number; nothing for anything else.
std::optional<std::int64_t> parse_core_rating(std::string_view file);

// This machine's classes.
CoreClasses read_core_classes();

// "6 performance and 8 efficiency logical processors"; empty when the classes are
// not told apart.
std::string core_classes_text(const CoreClasses& classes);

}  // namespace quilvane
