/*
 * Counts the performance and efficiency processors of a machine from one rating per logical
 * processor. read_linux_core_classes collects the sysfs texts, core_classes_from takes the first
 * source that rates every processor, and classify_cores does the counting. Ratings of different
 * sources are never mixed, since a capacity, a frequency and a tier have different scales and only
 * compare within their own.
 */
#include "sysinfo/core_classes.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "sysinfo/arm_cpu_parts.h"

namespace quilvane {

namespace {

// A file that cannot be opened gives an empty string, which parse_core_rating then treats as no
// rating.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ratings of `texts`, one per processor; empty unless every one holds a rating.
std::vector<std::int64_t> ratings_of(std::span<const std::string> texts) {
    std::vector<std::int64_t> ratings;
    for (const std::string& text : texts) {
        const std::optional<std::int64_t> r = parse_core_rating(text);
        if (!r) {
            return {};
        }
        ratings.push_back(*r);
    }
    return ratings;
}

}  // namespace

std::optional<std::int64_t> parse_core_rating(std::string_view file) {
    // The file's first word, as a stream reads it.
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto first = file.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    file.remove_prefix(first);
    const std::string_view word = file.substr(0, file.find_first_of(kSpace));
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number: "1024" passes, while "1.5" and "12k" stop early and are
    // refused.
    if (ec != std::errc{} || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

CoreClasses classify_cores(const std::vector<std::int64_t>& ratings) {
    CoreClasses classes;
    if (ratings.empty()) {
        return classes;
    }
    // Only the highest rating counts as performance: tiers {2, 1, 1, 0} give 1 performance and 3
    // efficiency processors, so the middle tier joins the efficiency side.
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
    // Runs from cpu0 up to the first number without a directory. The overload with an error code
    // makes a failed lookup end the loop instead of throwing.
    for (int i = 0;; ++i) {
        const std::filesystem::path cpu = base / ("cpu" + std::to_string(i));
        if (!std::filesystem::is_directory(cpu, error)) {
            break;
        }
        cpus.push_back(cpu);
    }
    std::vector<std::string> capacities;
    std::vector<std::string> top_frequencies;
    // Both lists get an entry for each processor even when its file is missing; skipping the gap
    // would make an incomplete source look complete.
    for (const auto& cpu : cpus) {
        capacities.push_back(read_file(cpu / "cpu_capacity"));
        top_frequencies.push_back(read_file(cpu / "cpufreq/cpuinfo_max_freq"));
    }
    return core_classes_from(capacities, top_frequencies, cpuinfo);
}

CoreClasses core_classes_from(std::span<const std::string> capacities,
                              std::span<const std::string> top_frequencies,
                              std::string_view cpuinfo) {
    // A source that lacks even one rating comes back empty and passes the turn to the next. With
    // no processor directories at all, the first two are empty and cpuinfo decides.
    std::vector<std::int64_t> ratings = ratings_of(capacities);
    if (ratings.empty()) {
        ratings = ratings_of(top_frequencies);
    }
    if (ratings.empty()) {
        ratings = arm_core_ratings(arm_cores_from_cpuinfo(cpuinfo));
    }
    return classify_cores(ratings);
}

std::string core_classes_text(const CoreClasses& classes) {
    // When classes are told apart at least one processor has the top rating, so 0 here means they
    // are not.
    if (classes.performance <= 0) {
        return "";
    }
    return std::to_string(classes.performance) + " performance and " +
           std::to_string(classes.efficiency) + " efficiency logical processors";
}

}  // namespace quilvane
