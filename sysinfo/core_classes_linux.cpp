/*
 * Passes the running system's /proc/cpuinfo and /sys to read_linux_core_classes, which does the
 * work.
 */
#include "sysinfo/core_classes.h"

#include <fstream>
#include <sstream>

namespace quilvane {

CoreClasses read_core_classes() {
    std::ifstream in("/proc/cpuinfo");
    std::ostringstream cpuinfo;
    cpuinfo << in.rdbuf();
    return read_linux_core_classes("/sys", cpuinfo.str());
}

}  // namespace quilvane
