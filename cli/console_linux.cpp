#include <unistd.h>

#include "cli/console.h"

namespace quilvane {

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

}  // namespace quilvane
