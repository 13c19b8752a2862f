/*
 * Asks the C runtime and the console API about standard error.
 */
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "cli/console.h"

namespace quilvane {

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

int stderr_terminal_width() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        // Both window edges are inclusive, so columns 0 to 119 give 120.
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) {
            return width;
        }
    }
    return 80;
}

}  // namespace quilvane
