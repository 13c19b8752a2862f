#pragma once

#include <cstdint>
#include <string>

namespace quilvane {

// Where the leaderboard server is. The window always talks to the compiled-in
// server; quilvane-cli can name another one.
struct LeaderboardEndpoint {
    std::string host;
    std::uint16_t port = 443;
    // A PEM file whose certificates are trusted in addition to the system's
    // store; empty for the system's store alone. Honoured by the Linux
    // transport only.
    std::string ca_file;

    bool operator==(const LeaderboardEndpoint&) const = default;
};

// The server chosen at build time (QUILVANE_LEADERBOARD_HOST, _PORT, _CA_FILE).
LeaderboardEndpoint compiled_leaderboard_endpoint();

}  // namespace quilvane
