#include <windows.h>
// windows.h first: powrprof.h needs its types.
#include <powrprof.h>

#include <vector>

#include "sysinfo/cpu_sensors.h"

namespace quilvane {

namespace {

// One processor's record of CallNtPowerInformation(ProcessorInformation), as
// documented; the SDK headers here do not declare it.
struct ProcessorPowerInformation {
    ULONG number;
    ULONG max_mhz;
    ULONG current_mhz;
    ULONG mhz_limit;
    ULONG max_idle_state;
    ULONG current_idle_state;
};

std::optional<double> current_clock_mhz() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const DWORD count = system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
    std::vector<ProcessorPowerInformation> records(count);
    const auto bytes = static_cast<ULONG>(records.size() * sizeof(ProcessorPowerInformation));
    if (CallNtPowerInformation(ProcessorInformation, nullptr, 0, records.data(), bytes) != 0) {
        return std::nullopt;
    }
    double sum = 0.0;
    int counted = 0;
    for (const ProcessorPowerInformation& r : records) {
        if (r.current_mhz > 0) {
            sum += r.current_mhz;
            ++counted;
        }
    }
    if (counted == 0) {
        return std::nullopt;
    }
    return sum / counted;
}

}  // namespace

// Windows offers no documented user-mode source of the processor temperature.
CpuSensorReading read_cpu_sensors(const std::string&) {
    return {current_clock_mhz(), std::nullopt};
}

}  // namespace quilvane
