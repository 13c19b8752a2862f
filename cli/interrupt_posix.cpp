#include <atomic>
#include <csignal>

#include "cli/interrupt.h"

namespace quilvane {

namespace {
// Written by the signal handler, hence a lock-free atomic at namespace scope.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    interrupted.store(true);
}
}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupt_requested() {
    return interrupted.load();
}

}  // namespace quilvane
