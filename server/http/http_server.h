#pragma once

#include <memory>
#include <stdexcept>

#include "server/api/leaderboard_api.h"
#include "server/http/command_line.h"

namespace quilvane {

// A reason the server cannot start: unreadable certificate or key, port taken.
class ServerStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The HTTP(S) front of the API: routes, limits and time-outs.
class LeaderboardHttpServer {
  public:
    // Loads the certificate and key unless options ask for plain HTTP; throws
    // ServerStartError.
    LeaderboardHttpServer(const ServerOptions& options, LeaderboardApi& api);
    ~LeaderboardHttpServer();
    LeaderboardHttpServer(const LeaderboardHttpServer&) = delete;
    LeaderboardHttpServer& operator=(const LeaderboardHttpServer&) = delete;

    // Takes the port; throws ServerStartError.
    void bind();

    // Serves until stop(); requests in progress finish before it returns.
    void serve();

    // Safe from any thread; does nothing before serve() has started.
    void stop();
    bool is_running() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quilvane
