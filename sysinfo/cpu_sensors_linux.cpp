/*
 * Reads the processor clock and temperature from the text files that Linux publishes under /sys
 * and /proc. Each quantity has a preferred source and a fallback, which is tried only when the
 * first gives nothing, and a file that cannot be opened counts as an absent value. The code here
 * finds and reads the files, while functions such as clock_from_cpufreq and is_processor_chip
 * interpret their text. Every path starts at a root given by the caller, so another directory tree
 * can stand in for the real one.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "sysinfo/cpu_sensor_text.h"
#include "sysinfo/cpu_sensors.h"

namespace quilvane {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Entries of a directory whose names start with `prefix`; none when it is missing.
std::vector<fs::path> entries_with_prefix(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> found;
    // With an error code argument, a directory that cannot be opened becomes an empty range
    // instead of an exception.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        // A search from the back limited to position 0 can match only at the start, which makes
        // this a prefix test.
        if (e.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(e.path());
        }
    }
    return found;
}

std::optional<double> cpufreq_mhz(const fs::path& root) {
    std::vector<std::string> texts;
    for (const fs::path& cpu : entries_with_prefix(root / "sys/devices/system/cpu", "cpu")) {
        // The prefix "cpu" also matches neighbours such as cpuidle; an entry without this
        // frequency file gives no text and drops out.
        if (std::optional<std::string> text = read_text(cpu / "cpufreq/scaling_cur_freq")) {
            texts.push_back(std::move(*text));
        }
    }
    return clock_from_cpufreq(texts);
}

std::optional<double> cpuinfo_mhz(const fs::path& root) {
    const std::optional<std::string> cpuinfo = read_text(root / "proc/cpuinfo");
    return cpuinfo ? clock_from_cpuinfo(*cpuinfo) : std::nullopt;
}

std::optional<double> sensor_celsius(const fs::path& path) {
    const std::optional<std::string> text = read_text(path);
    return text ? celsius_from_sensor(*text) : std::nullopt;
}

// An empty optional ranks below every reading, so a first value under zero is kept too. The order
// of directory entries is unspecified, and a maximum does not depend on it.
void take_max(std::optional<double>& best, double value) {
    if (!best || value > *best) {
        best = value;
    }
}

std::optional<double> hwmon_celsius(const fs::path& root) {
    std::optional<double> hottest;
    for (const fs::path& hwmon : entries_with_prefix(root / "sys/class/hwmon", "hwmon")) {
        const std::string chip = read_text(hwmon / "name").value_or("");
        if (!is_processor_chip(chip)) {
            continue;
        }
        for (const fs::path& label_file : entries_with_prefix(hwmon, "temp")) {
            const std::string name = label_file.filename().string();
            const std::string suffix = "_label";
            // The length test has to come first, because the subtraction would wrap for a name
            // shorter than the suffix. Files such as temp1_input are passed over here and reached
            // through their label instead.
            if (name.size() <= suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
                continue;
            }
            if (!is_processor_temperature(chip, read_text(label_file).value_or(""))) {
                continue;
            }
            // For "temp1_label", dropping the six characters of the suffix leaves "temp1", and the
            // reading comes from "temp1_input".
            const std::string input = name.substr(0, name.size() - suffix.size()) + "_input";
            if (const std::optional<double> celsius = sensor_celsius(hwmon / input)) {
                take_max(hottest, *celsius);
            }
        }
    }
    return hottest;
}

std::optional<double> thermal_zone_celsius(const fs::path& root) {
    std::optional<double> hottest;
    for (const fs::path& zone : entries_with_prefix(root / "sys/class/thermal", "thermal_zone")) {
        if (const std::optional<double> celsius = sensor_celsius(zone / "temp")) {
            take_max(hottest, *celsius);
        }
    }
    return hottest;
}

}  // namespace

CpuSensorReading read_cpu_sensors(const std::string& root) {
    const fs::path base(root);
    CpuSensorReading reading;
    reading.clock_mhz = cpufreq_mhz(base);
    if (!reading.clock_mhz) {
        reading.clock_mhz = cpuinfo_mhz(base);
    }
    // hwmon goes first because its readings are matched to the processor by chip and label, which
    // those of the thermal zones are not.
    reading.temperature_c = hwmon_celsius(base);
    if (!reading.temperature_c) {
        reading.temperature_c = thermal_zone_celsius(base);
    }
    return reading;
}

}  // namespace quilvane
