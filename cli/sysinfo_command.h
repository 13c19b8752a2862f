#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sysinfo/core_classes.h"
#include "sysinfo/power_policy.h"
#include "sysinfo/system_info.h"

namespace quilvane {

// `quilvane-cli sysinfo [--json]`: probes the machine and prints it with the
// system information panel's labels and formats; --json prints one object
// keyed by the SystemInfo field names. `args` are the words after "sysinfo".
// Returns the exit code (2 for a bad argument, after one line and the usage on
// `err`).
int run_sysinfo_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same for a given description instead of a fresh probe.
int run_sysinfo_command(const std::vector<std::string>& args, const SystemInfo& info,
                        std::ostream& out, std::ostream& err);

// What decides how fast the processors run: listed after the description.
struct ProcessorTuning {
    PowerPolicy power;
    CoreClasses classes;
};

// The description followed by the power policy ("Power" line, keys power_policy and
// power_policy_performance) and, where the system tells them apart, the processor
// classes ("Types" line, keys performance_processors and efficiency_processors).
int run_sysinfo_command(const std::vector<std::string>& args, const SystemInfo& info,
                        const ProcessorTuning& tuning, std::ostream& out, std::ostream& err);

}  // namespace quilvane
