// A test build of the window program, never shipped: its runs are short and its
// leaderboard server may be named by the test through
// QUILVANE_TEST_LEADERBOARD_HOST, _PORT and _CA_FILE.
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

// The full image at 8 samples per pixel and a shallow depth: a run takes
// seconds, long enough to watch it grow and to cancel it.
quilvane::BenchConfig short_run_config() {
    quilvane::BenchConfig config = quilvane::benchmark_config(1);
    config.samples_per_pixel = 8;
    config.max_depth = 8;
    return config;
}

}  // namespace

int main() {
    return quilvane::run_window_program(quilvane::open_window_shell(), endpoint_for_test(),
                                        short_run_config());
}
