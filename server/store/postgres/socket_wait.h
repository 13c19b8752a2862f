#pragma once

#include <chrono>

namespace quilvane {

enum class SocketWait { ready, timed_out, failed };

// Waits until the socket can be read (or written, when `write`) or the deadline passes.
SocketWait wait_for_socket(int socket, bool write, std::chrono::steady_clock::time_point deadline);

}  // namespace quilvane
