/*
 * Turns the texts of sensor files into a clock, a temperature or nothing, without opening any file
 * itself. Each clock text is parsed, brought to MHz and filtered by clock_reading, and mean_of
 * averages what is left, so an unusable text is left out instead of pulling the mean towards 0.
 * Two further tests tell by chip name and label which hwmon sensors measure the processor.
 */
#include "sysinfo/cpu_sensor_text.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "sysinfo/linux_text_parsers.h"

namespace quilvane {

namespace {

constexpr double kAbsoluteZeroCelsius = -273.15;

// The name and label come as read from their files, so "k10temp\n" has to lose its line feed
// before it can match.
std::string_view without_line_end(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> clock_reading(std::optional<double> mhz) {
    if (!mhz || !std::isfinite(*mhz) || !(*mhz > 0.0)) {
        return std::nullopt;
    }
    return mhz;
}

// The mean of the readings; a sum past the largest double is taken in parts, so that the
// mean of finite readings is finite.
std::optional<double> mean_of(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<double>(values.size());
    double sum = 0.0;
    for (const double v : values) {
        sum += v;
    }
    // Two readings of 1e308 add up to infinity, but halved first they give 1e308. Dividing each
    // value rounds more often, so it is done only after an overflow.
    if (std::isfinite(sum)) {
        return sum / count;
    }
    double mean = 0.0;
    for (const double v : values) {
        mean += v / count;
    }
    return mean;
}

}  // namespace

std::optional<double> clock_from_cpufreq(std::span<const std::string> scaling_cur_freq) {
    std::vector<double> mhz;
    for (const std::string& text : scaling_cur_freq) {
        const std::optional<double> khz = parse_decimal(text);
        // Scaled from kHz before the check: "3600000" becomes 3600 MHz.
        if (const auto reading = clock_reading(khz ? std::optional(*khz / 1000.0) : std::nullopt)) {
            mhz.push_back(*reading);
        }
    }
    return mean_of(mhz);
}

std::optional<double> clock_from_cpuinfo(std::string_view cpuinfo) {
    std::vector<double> mhz;
    std::istringstream lines{std::string(cpuinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string value = cpuinfo_value(line, "cpu MHz");
        // An empty value counts as no reading and is not parsed.
        if (const auto reading =
                clock_reading(value.empty() ? std::nullopt : parse_decimal(value))) {
            mhz.push_back(*reading);
        }
    }
    return mean_of(mhz);
}

std::optional<double> celsius_from_sensor(std::string_view millidegrees) {
    const std::optional<double> milli = parse_decimal(millidegrees);
    if (!milli || !std::isfinite(*milli)) {
        return std::nullopt;
    }
    const double celsius = *milli / 1000.0;
    // Checked in degrees, after scaling: "45500" gives 45.5, and "-5000" is kept as -5.
    if (!(celsius >= kAbsoluteZeroCelsius)) {
        return std::nullopt;
    }
    return celsius;
}

// is_processor_temperature tests the same two names, so a further chip has to be added to both.
bool is_processor_chip(std::string_view name) {
    name = without_line_end(name);
    return name == "k10temp" || name == "coretemp";
}

bool is_processor_temperature(std::string_view name, std::string_view label) {
    name = without_line_end(name);
    label = without_line_end(label);
    if (name == "k10temp") {
        return label == "Tctl" || label == "Tdie";
    }
    if (name == "coretemp") {
        // The prefix covers the package of each socket, "Package id 0" as well as "Package id 1",
        // and leaves out single cores such as "Core 0".
        return label.starts_with("Package id");
    }
    return false;
}

}  // namespace quilvane
