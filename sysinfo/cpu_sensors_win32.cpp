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
    // One record per logical processor of every group: a buffer sized for the calling
    // thread's group alone is too small past 64 and the call fails.
    const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    std::vector<ProcessorPowerInformation> records(all > 0 ? all : 1);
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
