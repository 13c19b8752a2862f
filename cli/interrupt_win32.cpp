#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace quilvane {

namespace {
// Set by the console's control handler, which Windows calls on a thread of its own.
std::atomic<bool> interrupted{false};

BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        interrupted.store(true);
        return TRUE;  // handled: the run loop stops and prints what it has
    }
    return FALSE;
}
}  // namespace

void install_interrupt_handler() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool interrupt_requested() {
    return interrupted.load();
}

}  // namespace quilvane
