#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quilvane {

// Clocks a run reads besides its own timer, handed in by the program so that the
// engine needs no platform interface. Each may be absent; the figure it serves is
// then left out.
struct RunClocks {
    // Processor time the whole machine has been busy, summed over its logical
    // processors, in seconds; nothing when the system does not say.
    std::function<std::optional<double>()> machine_busy_seconds;
    // Processor time of this process, all threads, in seconds.
    std::function<double()> process_cpu_seconds;
    // Processor time of the calling thread, in seconds.
    std::function<double()> thread_cpu_seconds;
    // The system's wall clock in seconds; a second opinion on the run's timer.
    std::function<double()> wall_seconds;
    // The date and time now in the local time zone, as "%Y-%m-%dT%H:%M:%S": a completed
    // run's date. Without it the run is dated in universal time, in the same form.
    std::function<std::string()> local_date;
    // Logical processors of the machine (0: the hardware-concurrency figure).
    std::int32_t logical_processors = 0;
    // Called by each render worker with its index as it starts, before it is timed: where
    // the system schedules threads in processor groups (Windows past 64 logical
    // processors), it moves the worker into its group. Empty: the workers stay put.
    std::function<void(std::int32_t)> place_worker;
};

}  // namespace quilvane
