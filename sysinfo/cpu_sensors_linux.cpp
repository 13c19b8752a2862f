#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "sysinfo/cpu_sensors.h"
#include "sysinfo/linux_text_parsers.h"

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

std::optional<double> read_number(const fs::path& path) {
    const std::optional<std::string> text = read_text(path);
    return text ? parse_decimal(*text) : std::nullopt;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Entries of a directory whose names start with `prefix`; none when it is missing.
std::vector<fs::path> entries_with_prefix(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(e.path());
        }
    }
    return found;
}

// The mean of the readings that are present and positive.
std::optional<double> mean_of(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    double sum = 0.0;
    for (const double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

std::optional<double> cpufreq_mhz(const fs::path& root) {
    std::vector<double> mhz;
    for (const fs::path& cpu : entries_with_prefix(root / "sys/devices/system/cpu", "cpu")) {
        const std::optional<double> khz = read_number(cpu / "cpufreq/scaling_cur_freq");
        if (khz && *khz > 0.0) {
            mhz.push_back(*khz / 1000.0);
        }
    }
    return mean_of(mhz);
}

std::optional<double> cpuinfo_mhz(const fs::path& root) {
    const std::optional<std::string> cpuinfo = read_text(root / "proc/cpuinfo");
    if (!cpuinfo) {
        return std::nullopt;
    }
    std::vector<double> mhz;
    std::istringstream lines(*cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string value = cpuinfo_value(line, "cpu MHz");
        const std::optional<double> v = value.empty() ? std::nullopt : parse_decimal(value);
        if (v && *v > 0.0) {
            mhz.push_back(*v);
        }
    }
    return mean_of(mhz);
}

bool is_processor_label(const std::string& chip, const std::string& label) {
    if (chip == "k10temp") {
        return label == "Tctl" || label == "Tdie";
    }
    if (chip == "coretemp") {
        return label.rfind("Package id", 0) == 0;
    }
    return false;
}

void take_max(std::optional<double>& best, double value) {
    if (!best || value > *best) {
        best = value;
    }
}

std::optional<double> hwmon_celsius(const fs::path& root) {
    std::optional<double> hottest;
    for (const fs::path& hwmon : entries_with_prefix(root / "sys/class/hwmon", "hwmon")) {
        const std::string chip = trimmed(read_text(hwmon / "name").value_or(""));
        if (chip != "k10temp" && chip != "coretemp") {
            continue;
        }
        for (const fs::path& label_file : entries_with_prefix(hwmon, "temp")) {
            const std::string name = label_file.filename().string();
            const std::string suffix = "_label";
            if (name.size() <= suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
                continue;
            }
            if (!is_processor_label(chip, trimmed(read_text(label_file).value_or("")))) {
                continue;
            }
            const std::string input = name.substr(0, name.size() - suffix.size()) + "_input";
            if (const std::optional<double> milli = read_number(hwmon / input)) {
                take_max(hottest, *milli / 1000.0);
            }
        }
    }
    return hottest;
}

std::optional<double> thermal_zone_celsius(const fs::path& root) {
    std::optional<double> hottest;
    for (const fs::path& zone : entries_with_prefix(root / "sys/class/thermal", "thermal_zone")) {
        if (const std::optional<double> milli = read_number(zone / "temp")) {
            take_max(hottest, *milli / 1000.0);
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
    reading.temperature_c = hwmon_celsius(base);
    if (!reading.temperature_c) {
        reading.temperature_c = thermal_zone_celsius(base);
    }
    return reading;
}

}  // namespace quilvane
