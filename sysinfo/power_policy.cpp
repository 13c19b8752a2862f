#include "sysinfo/power_policy.h"

#include <fstream>

namespace quilvane {

namespace {

// The first line of a sysfs attribute, without its line break; empty when absent.
std::string read_attribute(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return {};
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

PowerPolicy read_linux_power_policy(const std::string& sysfs_root) {
    const std::string cpufreq = sysfs_root + "/devices/system/cpu/cpu0/cpufreq/";
    PowerPolicy policy;
    policy.governor = read_attribute(cpufreq + "scaling_governor");
    policy.energy_preference = read_attribute(cpufreq + "energy_performance_preference");
    // "schedutil" and "ondemand" follow the load and reach the top frequency under a
    // benchmark; "powersave" (with intel_pstate, a preference other than
    // performance), "conservative" and "userspace" may hold it back.
    const bool governor_fast = policy.governor.empty() || policy.governor == "performance" ||
                               policy.governor == "schedutil" || policy.governor == "ondemand";
    const bool preference_fast =
        policy.energy_preference.empty() || policy.energy_preference == "performance";
    policy.performance = governor_fast && preference_fast;
    return policy;
}

std::string power_policy_text(const PowerPolicy& policy) {
    std::string text;
    if (!policy.governor.empty()) {
        text = "governor " + policy.governor;
    }
    if (!policy.energy_preference.empty()) {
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
