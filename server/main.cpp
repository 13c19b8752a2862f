// quilvane-leaderboard: the leaderboard web service. Parses the command line, opens the
// store, serves until SIGTERM or SIGINT, then lets requests in progress finish and closes
// the database.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "server/command_line.h"
#include "server/http_server.h"
#include "server/leaderboard_api.h"
#include "server/leaderboard_service.h"
#include "server/rate_limiter.h"
#include "server/shutdown_signal.h"
#include "server/submission_store.h"
#include "version/program_version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int run(const quilvane::ServerOptions& options) {
    using namespace quilvane;
    std::unique_ptr<ISubmissionStore> store;
    std::unique_ptr<LeaderboardHttpServer> server;
    try {
        store = open_submission_store(options.database);
    } catch (const StoreError& error) {
        std::cerr << "quilvane-leaderboard: " << error.what() << "\n";
        return kExitFailure;
    }
    LeaderboardService service(*store);
    RateLimiter limiter(static_cast<std::size_t>(options.submissions_per_minute),
                        std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);

    // Declared before the server so that it outlives it: the watcher's thread calls stop().
    std::unique_ptr<ShutdownSignalWatcher> watcher;
    try {
        server = std::make_unique<LeaderboardHttpServer>(options, api);
        watcher = std::make_unique<ShutdownSignalWatcher>([&server] {
            if (!server->is_running()) {
                return false;
            }
            server->stop();
            return true;
        });
        server->bind();
    } catch (const ServerStartError& error) {
        std::cerr << "quilvane-leaderboard: " << error.what() << "\n";
        return kExitFailure;
    }
    std::cerr << "quilvane-leaderboard: serving " << (options.plain_http ? "http" : "https")
              << " on " << effective_bind_address(options) << " port " << options.port
              << (is_postgres_uri(options.database) ? " with PostgreSQL"
                                                    : " with SQLite " + options.database)
              << "\n";
    if (!watcher->signalled()) {
        server->serve();
    }
    watcher.reset();
    server.reset();
    store.reset();
    std::cerr << "quilvane-leaderboard: stopped\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "--version") {
        std::cout << "quilvane-leaderboard " << quilvane::program_version() << "\n";
        return 0;
    }
    const quilvane::CommandLine command_line = quilvane::parse_command_line(arguments);
    if (std::holds_alternative<quilvane::ShowUsage>(command_line)) {
        std::cout << quilvane::usage_text();
        return 0;
    }
    if (const auto* error = std::get_if<quilvane::UsageError>(&command_line)) {
        std::cerr << "quilvane-leaderboard: " << error->message << "\n" << quilvane::usage_text();
        return kExitUsage;
    }
    return run(std::get<quilvane::ServerOptions>(command_line));
}
