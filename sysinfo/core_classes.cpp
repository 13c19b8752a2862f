#include "sysinfo/core_classes.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "sysinfo/arm_cpu_parts.h"

namespace quilvane {

namespace {

std::optional<std::int64_t> read_number(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text;
    if (!in || !(in >> text)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The ratings read from `file` below each processor's directory; empty unless every
// processor has one.
std::vector<std::int64_t> ratings_from(const std::vector<std::filesystem::path>& cpus,
                                       const char* file) {
    std::vector<std::int64_t> ratings;
    for (const auto& cpu : cpus) {
        const std::optional<std::int64_t> r = read_number(cpu / file);
        if (!r) {
            return {};
        }
        ratings.push_back(*r);
    }
    return ratings;
}

}  // namespace

CoreClasses classify_cores(const std::vector<std::int64_t>& ratings) {
    CoreClasses classes;
    if (ratings.empty()) {
        return classes;
    }
    const std::int64_t top = *std::max_element(ratings.begin(), ratings.end());
    const auto fast = std::count(ratings.begin(), ratings.end(), top);
    if (static_cast<std::size_t>(fast) == ratings.size()) {
        return classes;  // all alike
    }
    classes.performance = static_cast<std::int32_t>(fast);
    classes.efficiency = static_cast<std::int32_t>(ratings.size()) - classes.performance;
    return classes;
}

CoreClasses read_linux_core_classes(const std::string& sysfs_root, std::string_view cpuinfo) {
    const std::filesystem::path base = std::filesystem::path(sysfs_root) / "devices/system/cpu";
    std::vector<std::filesystem::path> cpus;
    std::error_code error;
    for (int i = 0;; ++i) {
        const std::filesystem::path cpu = base / ("cpu" + std::to_string(i));
        if (!std::filesystem::is_directory(cpu, error)) {
            break;
        }
        cpus.push_back(cpu);
    }
    std::vector<std::int64_t> ratings = ratings_from(cpus, "cpu_capacity");
    if (ratings.empty()) {
        ratings = ratings_from(cpus, "cpufreq/cpuinfo_max_freq");
    }
    if (ratings.empty()) {
        ratings = arm_core_ratings(arm_cores_from_cpuinfo(cpuinfo));
    }
    return classify_cores(ratings);
}

std::string core_classes_text(const CoreClasses& classes) {
    if (classes.performance <= 0) {
        return "";
    }
    return std::to_string(classes.performance) + " performance and " +
           std::to_string(classes.efficiency) + " efficiency logical processors";
}

}  // namespace quilvane
