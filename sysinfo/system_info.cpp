#include "sysinfo/system_info.h"

#include <cstdint>

#include "sysinfo/logical_processors.h"
#include "sysinfo/system_info_platform.h"

namespace quilvane {

SystemInfo probe_system_info() {
    SystemInfo info;
    info.cpu_name = read_cpu_brand();
    info.physical_cores = read_physical_cores();
    // The same count the benchmark uses for a multi-core run; 0 when unknown.
    info.logical_processors = logical_processor_count();
    info.cpu_ghz = read_cpu_ghz();
    read_cache_sizes(info);
    info.ram_total_mb = read_ram_total_mb();
    info.os_name = read_os_name();
    info.computer_name = read_computer_name();
    info.emulated = read_running_emulated();
    return info;
}

}  // namespace quilvane
