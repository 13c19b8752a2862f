#pragma once

#include <optional>
#include <string>

namespace quilvane {

// One reading of the processor's clock and temperature. A sensor the machine does not
// have, or that cannot be read, is empty: never reported as 0.
struct CpuSensorReading {
    std::optional<double> clock_mhz;      // current clock, averaged over the processors
    std::optional<double> temperature_c;  // the hottest processor sensor
};

// Reads the sensors. On Linux the files are looked up under `root` ("/" for the real
// machine; tests point it at a fixture tree): cpufreq, else /proc/cpuinfo, for the
// clock; hwmon k10temp (Tctl/Tdie) and coretemp (package), else the thermal zones,
// for the temperature. On Windows `root` is unused: the clock comes from the power
// information of every processor; there is no temperature source.
CpuSensorReading read_cpu_sensors(const std::string& root = "/");

}  // namespace quilvane
