#include <io.h>

#include <cstdio>

#include "cli/console.h"

namespace quilvane {

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace quilvane
