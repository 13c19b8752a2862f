/*
 * Blocks the two stop signals and collects them on a polling thread, which then repeats the
 * callback until it reports success. The destructor sets a flag that the thread tests between
 * waits of 50 ms, so joining it takes about one wait plus any callback still running.
 */
#include <pthread.h>
#include <signal.h>

#include <ctime>

#include "server/shutdown_signal.h"

namespace quilvane {

namespace {

sigset_t shutdown_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

ShutdownSignalWatcher::ShutdownSignalWatcher(std::function<bool()> on_signal)
    : on_signal_(std::move(on_signal)) {
    // A peer that closes early must end one write, not the process.
    signal(SIGPIPE, SIG_IGN);
    const sigset_t set = shutdown_signals();
    // Must come before the thread starts, as a new thread inherits its creator's mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { watch(); });
}

ShutdownSignalWatcher::~ShutdownSignalWatcher() {
    finished_ = true;
    thread_.join();
}

void ShutdownSignalWatcher::watch() {
    const sigset_t set = shutdown_signals();
    const timespec poll_interval{0, 50'000'000};
    bool handled = false;
    while (!finished_ && !handled) {
        if (!signalled_) {
            // A timeout returns -1, which leaves signalled_ false and lets the loop test finished_
            // again.
            signalled_ = sigtimedwait(&set, nullptr, &poll_interval) > 0;
        } else {
            handled = on_signal_();
            if (!handled) {
                nanosleep(&poll_interval, nullptr);
            }
        }
    }
}

}  // namespace quilvane
