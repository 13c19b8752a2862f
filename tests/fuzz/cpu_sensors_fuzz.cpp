// The sensor readers' texts, fed any bytes. The first byte picks the source; the rest stands
// for one or more files (split at 0x1e): cpufreq's scaling_cur_freq of each processor,
// /proc/cpuinfo, or a hwmon chip's name file, a sensor's label and its temperature file.
//
// Properties: a reading is finite and physical (a clock above 0 MHz, a temperature above
// absolute zero) or absent; the clock of several processors (or cpuinfo lines) lies between
// the lowest and the highest of their own readings, and is absent only when all of theirs
// are; a file's number printed and re-read gives the same reading; a line end after a value
// changes nothing; every reading is the same when read again.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sysinfo/cpu_sensor_text.h"
#include "sysinfo/linux_text_parsers.h"

namespace quilvane {
namespace {

bool is_clock(std::optional<double> mhz) {
    return !mhz || (std::isfinite(*mhz) && *mhz > 0.0);
}

bool is_temperature(std::optional<double> celsius) {
    return !celsius || (std::isfinite(*celsius) && *celsius >= -273.15);
}

// The shortest text that reads back as `value`, as a program writing the file would print it.
std::string printed(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// `mean` is the mean of `parts`: between their extremes (up to rounding), present exactly
// when one of them is.
void check_mean(std::optional<double> mean, const std::vector<std::optional<double>>& parts) {
    std::vector<double> present;
    for (const auto& part : parts) {
        if (part) {
            present.push_back(*part);
        }
    }
    FUZZ_CHECK(mean.has_value() == !present.empty(), "a mean present without readings");
    if (!mean) {
        return;
    }
    const auto [low, high] = std::minmax_element(present.begin(), present.end());
    const double slack = 1e-12 * *high;
    FUZZ_CHECK(*mean >= *low - slack && *mean <= *high + slack, "a mean outside its readings");
}

void check_cpufreq(const std::vector<std::string>& files) {
    const std::optional<double> clock = clock_from_cpufreq(files);
    FUZZ_CHECK(is_clock(clock), "an impossible clock");
    FUZZ_CHECK(clock_from_cpufreq(files) == clock, "a clock that changes when read again");
    std::vector<std::optional<double>> own;
    for (const std::string& file : files) {
        const std::vector<std::string> one{file};
        own.push_back(clock_from_cpufreq(one));
        FUZZ_CHECK(is_clock(own.back()), "an impossible clock of one processor");
        if (const auto khz = parse_decimal(file); khz && own.back()) {
            const std::vector<std::string> reprinted{printed(*khz) + "\n"};
            FUZZ_CHECK(clock_from_cpufreq(reprinted) == own.back(), "a clock that re-reads apart");
        }
    }
    check_mean(clock, own);
}

void check_cpuinfo(std::string_view cpuinfo) {
    const std::optional<double> clock = clock_from_cpuinfo(cpuinfo);
    FUZZ_CHECK(is_clock(clock), "an impossible clock");
    FUZZ_CHECK(clock_from_cpuinfo(cpuinfo) == clock, "a clock that changes when read again");
    std::vector<std::optional<double>> own;
    for (std::size_t start = 0; start < cpuinfo.size();) {
        const std::size_t end = std::min(cpuinfo.find('\n', start), cpuinfo.size());
        own.push_back(clock_from_cpuinfo(cpuinfo.substr(start, end - start)));
        start = end + 1;
    }
    check_mean(clock, own);
}

void check_hwmon(const std::vector<std::string>& files) {
    const std::string& name = files[0];
    const std::string& label = files.size() > 1 ? files[1] : std::string();
    const bool counted = is_processor_temperature(name, label);
    FUZZ_CHECK(!counted || is_processor_chip(name), "a sensor of a chip that is not counted");
    FUZZ_CHECK(is_processor_temperature(name + "\n", label + "\n") == counted,
               "a line end that changes the sensor");
    FUZZ_CHECK(is_processor_chip(name + "\n") == is_processor_chip(name),
               "a line end that changes the chip");
    for (std::size_t i = 2; i < files.size(); ++i) {
        const std::optional<double> celsius = celsius_from_sensor(files[i]);
        FUZZ_CHECK(is_temperature(celsius), "an impossible temperature");
        FUZZ_CHECK(celsius_from_sensor(files[i] + "\n") == celsius, "a line end that changes it");
        if (const auto milli = parse_decimal(files[i]); milli && celsius) {
            FUZZ_CHECK(celsius_from_sensor(printed(*milli)) == celsius,
                       "a temperature that re-reads apart");
        }
    }
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    if (size == 0) {
        return 0;
    }
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            check_cpufreq(fuzz::split_files(text));
            break;
        case 1:
            check_cpuinfo(text);
            break;
        default:
            check_hwmon(fuzz::split_files(text));
            break;
    }
    return 0;
}
