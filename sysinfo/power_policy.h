#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// How the system trades processor speed for power: on Linux the frequency governor
// and the energy/performance preference of the first processor, on Windows the
// active power scheme. Empty texts are unknown (no cpufreq in a virtual machine,
// say), and an unknown policy is never reported as a slow one.
struct PowerPolicy {
    std::string governor;           // scaling_governor, e.g. "powersave"
    std::string energy_preference;  // energy_performance_preference, e.g. "balance_power"
    std::string scheme;             // the Windows power scheme's name
    bool performance = true;        // the policy is known to favour speed (or unknown)
};

// Reads the Linux policy below a sysfs root ("/sys" on a live system).
PowerPolicy read_linux_power_policy(const std::string& sysfs_root);

// The Linux policy from the first processor's scaling_governor and
// energy_performance_preference files as read (empty when a file is missing).
PowerPolicy linux_power_policy_from(std::string_view scaling_governor,
                                    std::string_view energy_performance_preference);

// A sysfs attribute's value: the file's first line without its line end.
std::string sysfs_attribute(std::string_view file);

// This machine's policy.
PowerPolicy read_power_policy();

// "power policy: governor powersave, energy preference balance_power (not performance)"
// when the policy is known not to be the performance one; empty otherwise.
std::string power_policy_note(const PowerPolicy& policy);

// "governor performance, energy preference performance", "scheme Balanced", or
// "unknown": the policy for a listing.
std::string power_policy_text(const PowerPolicy& policy);

}  // namespace quilvane
