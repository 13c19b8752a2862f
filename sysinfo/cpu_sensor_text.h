#pragma once

// The texts of the Linux sensor files (cpufreq, /proc/cpuinfo, hwmon, thermal zones) read as
// readings, apart from the files, so that any content can be tried. A reading is a finite
// number that can be physical (a clock above 0 MHz, a temperature above absolute zero), or
// nothing: a broken sensor that prints "nan" or a huge count must not show as a reading.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quilvane {

// The processors' clock in MHz from their cpufreq scaling_cur_freq texts (kHz, one text per
// processor whose file could be read): the mean of those that hold a reading.
std::optional<double> clock_from_cpufreq(std::span<const std::string> scaling_cur_freq);

// The processors' clock in MHz from /proc/cpuinfo: the mean of its "cpu MHz" lines that hold
// a reading.
std::optional<double> clock_from_cpuinfo(std::string_view cpuinfo);

// A temperature file of hwmon or of a thermal zone (millidegrees Celsius) in degrees.
std::optional<double> celsius_from_sensor(std::string_view millidegrees);

// Whether a hwmon chip, by its name file, is one whose sensors may measure the processor:
// k10temp or coretemp.
bool is_processor_chip(std::string_view name);

// Whether the sensor labelled `label` of the chip named `name` (both files as read) measures
// the processor as a whole: k10temp's Tctl and Tdie, coretemp's packages.
bool is_processor_temperature(std::string_view name, std::string_view label);

}  // namespace quilvane
