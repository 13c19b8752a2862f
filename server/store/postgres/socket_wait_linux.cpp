/*
 * Blocks the calling thread in poll until one socket is ready or a steady-clock deadline passes.
 */
#include <poll.h>

#include <cerrno>
#include <climits>

#include "server/store/postgres/socket_wait.h"

namespace quilvane {

SocketWait wait_for_socket(int socket, bool write, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (true) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of timing out early.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            return SocketWait::timed_out;
        }
        pollfd descriptor{socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (ready > 0) {
            // An error or hang-up is for the caller's next read or write to report.
            return SocketWait::ready;
        }
        // An interrupted or expired poll loops, and the time left is computed afresh.
        if (ready < 0 && errno != EINTR) {
            return SocketWait::failed;
        }
    }
}

}  // namespace quilvane
