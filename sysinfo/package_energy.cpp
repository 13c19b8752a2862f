/*
 * Measures package energy on Linux by reading the sysfs counters twice and turning the difference
 * into joules. The constructor finds the package zones once, start() stores a first reading in
 * each, and stop() reads again and subtracts, so start() has to come before the run. A figure is
 * given only when every package could be read; otherwise it carries a reason, which energy_text()
 * passes on in place of numbers.
 */
#include "sysinfo/package_energy.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace quilvane {

namespace {

// The stream extraction drops the line end, so from_chars must consume the whole word: "12x", a
// negative number or one beyond 64 bits gives nothing.
std::optional<std::uint64_t> read_counter(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!in || !(in >> text)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A package zone is a top-level zone: "intel-rapl:0", not the sub-zone "intel-rapl:0:1".
bool is_package_zone(const std::string& name) {
    for (const char* prefix : {"intel-rapl:", "amd-rapl:"}) {
        const std::string p = prefix;
        // The search for a second colon begins after the prefix, whose own colon would otherwise
        // match and rule out every zone.
        if (name.rfind(p, 0) == 0 && name.find(':', p.size()) == std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

PowercapEnergyMeter::PowercapEnergyMeter(std::string sysfs_root) {
    const std::filesystem::path powercap = std::filesystem::path(sysfs_root) / "class" / "powercap";
    std::error_code error;
    std::vector<std::filesystem::path> zones;
    // With the error code, a powercap directory that cannot be opened gives an empty range, which
    // leaves packages_ empty for stop() to explain.
    for (const auto& entry : std::filesystem::directory_iterator(powercap, error)) {
        const std::string name = entry.path().filename().string();
        if (is_package_zone(name)) {
            zones.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the counter named in a failure the same from
    // run to run.
    std::sort(zones.begin(), zones.end());
    // Joined as paths, so a reason names the file in the system's own spelling.
    for (const std::filesystem::path& zone : zones) {
        Package package;
        package.energy_path = (zone / "energy_uj").string();
        package.max_range = read_counter((zone / "max_energy_range_uj").string()).value_or(0);
        packages_.push_back(std::move(package));
    }
}

void PowercapEnergyMeter::start() {
    unreadable_.clear();
    for (Package& package : packages_) {
        package.start = read_counter(package.energy_path);
        if (!package.start && unreadable_.empty()) {
            unreadable_ = package.energy_path;
        }
    }
}

EnergyFigure PowercapEnergyMeter::stop() const {
    EnergyFigure figure;
    if (packages_.empty()) {
        figure.unavailable = "n/a (no package energy counter)";
        return figure;
    }
    std::string unreadable = unreadable_;
    double joules = 0.0;
    for (const Package& package : packages_) {
        const std::optional<std::uint64_t> end = read_counter(package.energy_path);
        if (!package.start || !end) {
            if (unreadable.empty()) {
                unreadable = package.energy_path;
            }
            continue;
        }
        std::uint64_t used = *end - *package.start;
        if (*end < *package.start) {
            // An unread range is 0, which is below any start that a counter can fall behind, so it
            // also ends here.
            if (package.max_range < *package.start) {
                figure.unavailable = "n/a (the counter of " + package.energy_path +
                                     " went back without a known range)";
                return figure;
            }
            // With a range of 1000, a start of 900 and an end of 50, this gives 100 + 50 = 150.
            used = (package.max_range - *package.start) + *end;
        }
        // The counters are in microjoules.
        joules += static_cast<double>(used) * 1e-6;
    }
    if (!unreadable.empty()) {
        // Since Linux 5.10 only root may read the counters (they leak timing).
        figure.unavailable = "n/a (needs permission to read " + unreadable + ")";
        return figure;
    }
    figure.joules = joules;
    return figure;
}

std::string energy_text(const EnergyFigure& energy, double seconds, std::int32_t score) {
    if (!energy.joules) {
        return energy.unavailable;
    }
    char text[160];
    // Both divisors must be above zero. 120 J over 3 s is 40 W, and a score of 10000 then gives
    // 250.0 points per watt.
    if (seconds > 0.0 && *energy.joules > 0.0) {
        const double watts = *energy.joules / seconds;
        std::snprintf(text, sizeof text, "%.1f J, %.1f W average, %.1f points per watt",
                      *energy.joules, watts, static_cast<double>(score) / watts);
    } else {
        std::snprintf(text, sizeof text, "%.1f J", *energy.joules);
    }
    return text;
}

}  // namespace quilvane
