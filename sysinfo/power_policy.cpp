/*
 * Reads the Linux frequency settings and judges whether they favour speed, then words a policy for
 * display. read_linux_power_policy() feeds the file contents to linux_power_policy_from(), which
 * cleans and judges them without touching the disk. The two text functions also serve a Windows
 * policy, as they print whichever fields are filled.
 */
#include "sysinfo/power_policy.h"

#include <fstream>
#include <sstream>

namespace quilvane {

namespace {

// A file that cannot be opened yields an empty string, which the callers treat as unknown.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Without a newline the whole text is the line; "powersave \r\n" becomes "powersave".
std::string sysfs_attribute(std::string_view file) {
    std::string_view line = file.substr(0, file.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

PowerPolicy linux_power_policy_from(std::string_view scaling_governor,
                                    std::string_view energy_performance_preference) {
    PowerPolicy policy;
    policy.governor = sysfs_attribute(scaling_governor);
    policy.energy_preference = sysfs_attribute(energy_performance_preference);
    // "schedutil" and "ondemand" follow the load and reach the top frequency under a
    // benchmark; "powersave" (with intel_pstate, a preference other than
    // performance), "conservative" and "userspace" may hold it back.
    const bool governor_fast = policy.governor.empty() || policy.governor == "performance" ||
                               policy.governor == "schedutil" || policy.governor == "ondemand";
    // Both settings must pass: governor "powersave" with preference "performance" is still
    // reported as not performance.
    const bool preference_fast =
        policy.energy_preference.empty() || policy.energy_preference == "performance";
    policy.performance = governor_fast && preference_fast;
    return policy;
}

PowerPolicy read_linux_power_policy(const std::string& sysfs_root) {
    const std::string cpufreq = sysfs_root + "/devices/system/cpu/cpu0/cpufreq/";
    return linux_power_policy_from(read_file(cpufreq + "scaling_governor"),
                                   read_file(cpufreq + "energy_performance_preference"));
}

std::string power_policy_text(const PowerPolicy& policy) {
    std::string text;
    if (!policy.governor.empty()) {
        text = "governor " + policy.governor;
    }
    if (!policy.energy_preference.empty()) {
        // The std::string is needed because two plain character pointers cannot be added; the
        // comma appears only after earlier text.
        text += (text.empty() ? "" : ", ") + std::string("energy preference ") +
                policy.energy_preference;
    }
    if (!policy.scheme.empty()) {
        text += (text.empty() ? "" : ", ") + std::string("power scheme ") + policy.scheme;
    }
    return text.empty() ? "unknown" : text;
}

std::string power_policy_note(const PowerPolicy& policy) {
    if (policy.performance) {
        return {};
    }
    return "power policy: " + power_policy_text(policy) + " (not performance)";
}

}  // namespace quilvane
