/*
 * Asks the kernel about standard error's own descriptor, so redirecting standard output changes
 * neither answer.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/console.h"

namespace quilvane {

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

int stderr_terminal_width() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace quilvane
