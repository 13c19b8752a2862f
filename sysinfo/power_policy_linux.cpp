/*
 * Reads the policy from the live system's sysfs tree.
 */
#include "sysinfo/power_policy.h"

namespace quilvane {

PowerPolicy read_power_policy() {
    return read_linux_power_policy("/sys");
}

}  // namespace quilvane
