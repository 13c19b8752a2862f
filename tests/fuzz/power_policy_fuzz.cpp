// The power policy's reader, fed any bytes: the first processor's scaling_governor and
// energy_performance_preference files (split at 0x1e).
//
// Properties: a value is its file's first line, without line ends, and the file's own text;
// a value written back to its file reads the same policy; a policy that is not known (no
// value) is never reported as a slow one, and a note is made exactly when it is slow; the
// listing says "unknown" only when nothing is known.

#include <string>

#include "fuzz_check.h"
#include "sysinfo/power_policy.h"

namespace quilvane {
namespace {

bool is_one_line(const std::string& value, std::string_view file) {
    return value.find('\n') == std::string::npos && file.starts_with(value) &&
           (value.empty() || (value.back() != '\r' && value.back() != ' '));
}

bool same(const PowerPolicy& a, const PowerPolicy& b) {
    return a.governor == b.governor && a.energy_preference == b.energy_preference &&
           a.scheme == b.scheme && a.performance == b.performance;
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const std::vector<std::string> files = fuzz::split_files(fuzz::as_text(data, size));
    const std::string& governor = files[0];
    const std::string preference = files.size() > 1 ? files[1] : std::string();
    const PowerPolicy policy = linux_power_policy_from(governor, preference);

    FUZZ_CHECK(is_one_line(policy.governor, governor), "a governor not its file's first line");
    FUZZ_CHECK(is_one_line(policy.energy_preference, preference),
               "a preference not its file's first line");
    FUZZ_CHECK(policy.scheme.empty(), "a Windows scheme read from Linux files");
    FUZZ_CHECK(
        same(linux_power_policy_from(policy.governor + "\n", policy.energy_preference + "\r\n"),
             policy),
        "a policy that reads apart once written back");
    FUZZ_CHECK(same(linux_power_policy_from(governor, preference), policy),
               "a policy that changes when read again");
    if (policy.governor.empty() && policy.energy_preference.empty()) {
        FUZZ_CHECK(policy.performance, "an unknown policy reported as slow");
    }
    FUZZ_CHECK(power_policy_note(policy).empty() == policy.performance,
               "a note that does not follow the policy");
    FUZZ_CHECK((power_policy_text(policy) == "unknown") ==
                   (policy.governor.empty() && policy.energy_preference.empty()),
               "a listing that says unknown of a known policy");
    return 0;
}
