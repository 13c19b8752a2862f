#include "sysinfo/core_classes.h"

namespace quilvane {

CoreClasses read_core_classes() {
    return read_linux_core_classes("/sys");
}

}  // namespace quilvane
