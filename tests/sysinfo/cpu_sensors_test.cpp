// The Linux sensor readers against fixture trees of /sys and /proc files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "sysinfo/cpu_sensors.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

// Each expected value is an optional, so "no reading" differs from a reading of zero. A row
// describes the whole tree: a source that it doesn't list doesn't exist for that case.
struct SensorCase {
    const char* name;
    std::map<std::string, std::string> files;  // path under the root -> content
    std::optional<double> clock_mhz;
    std::optional<double> temperature_c;
};

// The mean is (2000 + 3000.5) / 2 = 2500.25, which a double holds exactly, so the test can compare
// without a tolerance. It also differs from the 3200 expected from cpufreq, so a result shows
// which source was used.
const char* const kCpuinfo =
    "processor\t: 0\ncpu MHz\t\t: 2000.000\n\n"
    "processor\t: 1\ncpu MHz\t\t: 3000.500\n";

// The files use kernel units: cpufreq counts kHz and the temperature files thousandths of a
// degree, so 3000000 and 3400000 average to 3200 MHz and 65250 reads as 65.25. Clocks are averaged
// but temperatures take the maximum: packages at 55 and 57 give 57, despite a core at 70 and a
// thermal zone at 99. In the huge clock row a plain sum would be 3e308, beyond the largest double,
// so the mean must be formed without that sum.
const SensorCase kCases[] = {
    {"no sensors at all", {}, std::nullopt, std::nullopt},
    {"cpufreq, averaged over the processors, wins over cpuinfo",
     {{"sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3000000\n"},
      {"sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "3400000\n"},
      {"proc/cpuinfo", kCpuinfo}},
     3200.0,
     std::nullopt},
    {"cpuinfo when there is no cpufreq", {{"proc/cpuinfo", kCpuinfo}}, 2500.25, std::nullopt},
    {"a zero or unreadable clock is no reading",
     {{"sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "0\n"},
      {"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: n/a\n"}},
     std::nullopt,
     std::nullopt},
    {"k10temp: Tctl and Tdie count, the CCD sensors do not",
     {{"sys/class/hwmon/hwmon0/name", "k10temp\n"},
      {"sys/class/hwmon/hwmon0/temp1_label", "Tctl\n"},
      {"sys/class/hwmon/hwmon0/temp1_input", "65250\n"},
      {"sys/class/hwmon/hwmon0/temp2_label", "Tdie\n"},
      {"sys/class/hwmon/hwmon0/temp2_input", "61000\n"},
      {"sys/class/hwmon/hwmon0/temp3_label", "Tccd1\n"},
      {"sys/class/hwmon/hwmon0/temp3_input", "80000\n"}},
     std::nullopt,
     65.25},
    {"coretemp: the hottest package, not the cores; other chips ignored",
     {{"sys/class/hwmon/hwmon1/name", "coretemp\n"},
      {"sys/class/hwmon/hwmon1/temp1_label", "Package id 0\n"},
      {"sys/class/hwmon/hwmon1/temp1_input", "55000\n"},
      {"sys/class/hwmon/hwmon1/temp2_label", "Core 0\n"},
      {"sys/class/hwmon/hwmon1/temp2_input", "70000\n"},
      {"sys/class/hwmon/hwmon1/temp3_label", "Package id 1\n"},
      {"sys/class/hwmon/hwmon1/temp3_input", "57000\n"},
      {"sys/class/hwmon/hwmon2/name", "nvme\n"},
      {"sys/class/hwmon/hwmon2/temp1_label", "Composite\n"},
      {"sys/class/hwmon/hwmon2/temp1_input", "90000\n"},
      {"sys/class/thermal/thermal_zone0/temp", "99000\n"}},
     std::nullopt,
     57.0},
    {"thermal zones when no processor chip is known",
     {{"sys/class/hwmon/hwmon0/name", "nvme\n"},
      {"sys/class/hwmon/hwmon0/temp1_input", "90000\n"},
      {"sys/class/thermal/thermal_zone0/temp", "41000\n"},
      {"sys/class/thermal/thermal_zone1/temp", "48500\n"},
      {"sys/class/thermal/thermal_zone2/temp", "garbage\n"}},
     std::nullopt,
     48.5},
    {"impossible temperatures are no reading: not a number, endless, below absolute zero",
     {{"sys/class/thermal/thermal_zone0/temp", "nan\n"},
      {"sys/class/thermal/thermal_zone1/temp", "inf\n"},
      {"sys/class/thermal/thermal_zone2/temp", "-300000\n"},
      {"sys/class/thermal/thermal_zone3/temp", "42000\n"}},
     std::nullopt,
     42.0},
    {"a sensor that only reads impossible values gives no reading",
     {{"sys/class/hwmon/hwmon0/name", "k10temp\n"},
      {"sys/class/hwmon/hwmon0/temp1_label", "Tctl\n"},
      {"sys/class/hwmon/hwmon0/temp1_input", "nan\n"}},
     std::nullopt,
     std::nullopt},
    {"an endless clock is no reading",
     {{"sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "inf\n"},
      {"sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "2000000\n"}},
     2000.0,
     std::nullopt},
    {"huge clocks average to a finite clock",
     {{"proc/cpuinfo", "cpu MHz\t\t: 1.5e308\n\ncpu MHz\t\t: 1.5e308\n"}},
     1.5e308,
     std::nullopt},
    {"a processor chip whose input is missing gives no reading",
     {{"sys/class/hwmon/hwmon0/name", "k10temp\n"},
      {"sys/class/hwmon/hwmon0/temp1_label", "Tctl\n"}},
     std::nullopt,
     std::nullopt},
};

TEST(CpuSensors, ReadFixtureTrees) {
    const fs::path base = fs::path(::testing::TempDir()) / "quilvane_cpu_sensors";
    for (const SensorCase& c : kCases) {
        // Each case needs a fresh tree. A cpu1 clock left from an earlier row, or from a run that
        // was cut short, would enter the next average.
        fs::remove_all(base);
        // The row without files still gets an existing, empty root; a root that doesn't exist has
        // its own test below.
        fs::create_directories(base);
        for (const auto& [path, content] : c.files) {
            // Opening an output stream doesn't create directories, so the parents must exist
            // first. Rows with several files in one directory repeat this call harmlessly.
            fs::create_directories((base / path).parent_path());
            // The stream is a temporary that is destroyed at the end of this statement. That
            // flushes and closes the file before the reader opens it.
            std::ofstream(base / path) << content;
        }
        const CpuSensorReading r = read_cpu_sensors(base.string());
        // Comparing the optionals themselves covers both outcomes: two empty ones are equal, and
        // an empty one never equals a number. A mismatch doesn't stop the loop, so the remaining
        // rows still run.
        EXPECT_EQ(r.clock_mhz, c.clock_mhz) << c.name;
        EXPECT_EQ(r.temperature_c, c.temperature_c) << c.name;
    }
    fs::remove_all(base);
}

// The reader must return normally with both members empty. An exception from walking a missing
// directory would fail this test.
TEST(CpuSensors, AMissingRootReadsAsNoSensors) {
    const CpuSensorReading r = read_cpu_sensors("/nonexistent/quilvane-root");
    EXPECT_FALSE(r.clock_mhz.has_value());
    EXPECT_FALSE(r.temperature_c.has_value());
}

}  // namespace
}  // namespace quilvane
