// A test build of the window program, never shipped: its runs are short (see
// short_run_config.cpp) and its leaderboard server may be named by the test
// through QUILVANE_TEST_LEADERBOARD_HOST, _PORT and _CA_FILE.
#include <cstdlib>
#include <string>

#include "app/window_shell_linux.h"
#include "ui/window_program.h"

namespace {

quilvane::LeaderboardEndpoint endpoint_for_test() {
    quilvane::LeaderboardEndpoint endpoint = quilvane::compiled_leaderboard_endpoint();
    if (const char* host = std::getenv("QUILVANE_TEST_LEADERBOARD_HOST")) {
        endpoint.host = host;
    }
    if (const char* port = std::getenv("QUILVANE_TEST_LEADERBOARD_PORT")) {
        endpoint.port = static_cast<std::uint16_t>(std::stoi(port));
    }
    if (const char* ca_file = std::getenv("QUILVANE_TEST_LEADERBOARD_CA_FILE")) {
        endpoint.ca_file = ca_file;
    }
    return endpoint;
}

}  // namespace

int main() {
    return quilvane::run_window_program(quilvane::open_window_shell(), endpoint_for_test());
}
