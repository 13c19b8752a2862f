/*
 * Bundles the time sources that a run reads into one RunClocks value. Most are stored as callables
 * and read afresh at each call, while the processor count and the worker placement are worked out
 * once, when the function runs.
 */
#include "sysinfo/system_run_clocks.h"

#include <chrono>

#include "sysinfo/cpu_times.h"
#include "sysinfo/local_time.h"
#include "sysinfo/logical_processors.h"
#include "sysinfo/processor_groups.h"

namespace quilvane {

RunClocks system_run_clocks() {
    RunClocks clocks;
    clocks.machine_busy_seconds = []() -> std::optional<double> {
        const std::optional<SystemTimes> t = read_system_times();
        // A failed reading is passed on as no value, so a caller cannot mistake it for zero busy
        // time.
        if (!t) {
            return std::nullopt;
        }
        // Kernel time includes idle time; the rest of kernel and user is work.
        const double ticks = static_cast<double>(t->kernel) + static_cast<double>(t->user) -
                             static_cast<double>(t->idle);
        // One tick is 100 ns, so 10,000,000 ticks make 1.0 second.
        return ticks * 1e-7;
    };
    clocks.process_cpu_seconds = own_process_cpu_seconds;
    clocks.thread_cpu_seconds = own_thread_cpu_seconds;
    clocks.wall_seconds = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    clocks.local_date = [] { return format_local_time(std::chrono::system_clock::now()); };
    clocks.logical_processors = logical_processor_count();
    clocks.place_worker = worker_group_placement();
    return clocks;
}

}  // namespace quilvane
