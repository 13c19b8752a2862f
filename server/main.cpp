// quilvane-leaderboard: the leaderboard web service. Parses the command line, opens the
// store, serves until SIGTERM or SIGINT, then lets requests in progress finish and closes
// the database. "quilvane-leaderboard admin …" runs one operator command instead.
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "server/admin_command.h"
#include "server/api/leaderboard_api.h"
#include "server/api/leaderboard_service.h"
#include "server/http/command_line.h"
#include "server/http/http_server.h"
#include "server/open_file_limit.h"
#include "server/shutdown_signal.h"
#include "server/store/backend.h"
#include "version/program_version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Descriptors kept back from the connection cap for the database, the log and accepting.
constexpr std::size_t kReservedDescriptors = 64;

int run(quilvane::ServerOptions options) {
    using namespace quilvane;
    const std::size_t open_files = raise_open_file_limit();
    if (open_files > kReservedDescriptors &&
        static_cast<std::size_t>(options.max_connections) > open_files - kReservedDescriptors) {
        options.max_connections = static_cast<int>(open_files - kReservedDescriptors);
        std::cerr << "quilvane-leaderboard: at most " << open_files
                  << " open files: connections capped at " << options.max_connections << "\n";
    }
    // Started before any other thread, so that every thread the server and the database backend
    // start inherits the blocked shutdown signals; it stops the server once the server runs.
    std::atomic<LeaderboardHttpServer*> serving{nullptr};
    auto watcher = std::make_unique<ShutdownSignalWatcher>([&serving] {
        LeaderboardHttpServer* running = serving.load();
        if (running == nullptr || !running->is_running()) {
            return false;
        }
        running->stop();
        return true;
    });
    Backend backend;
    std::unique_ptr<LeaderboardHttpServer> server;
    try {
        backend = open_backend(
            options.database,
            {static_cast<std::size_t>(options.submissions_per_minute), std::chrono::minutes(1),
             static_cast<std::size_t>(options.database_connections)});
    } catch (const StoreError& error) {
        std::cerr << "quilvane-leaderboard: " << error.what() << "\n";
        return kExitFailure;
    }
    LeaderboardService service(*backend.store, options.policy);
    LeaderboardApi api(service, *backend.limiter);
    try {
        server = std::make_unique<LeaderboardHttpServer>(options, api);
        server->bind();
    } catch (const ServerStartError& error) {
        std::cerr << "quilvane-leaderboard: " << error.what() << "\n";
        return kExitFailure;
    }
    std::cerr << "quilvane-leaderboard: serving " << (options.plain_http ? "http" : "https")
              << " on " << effective_bind_address(options) << " port " << options.port << " with "
              << backend.description << "\n";
    serving = server.get();
    if (!watcher->signalled()) {
        server->serve();
    }
    watcher.reset();
    server.reset();
    backend = {};
    std::cerr << "quilvane-leaderboard: stopped\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "admin") {
        return quilvane::run_admin(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
    const quilvane::CommandLine command_line = quilvane::parse_command_line(arguments);
    if (std::holds_alternative<quilvane::ShowVersion>(command_line)) {
        std::cout << "quilvane-leaderboard " << quilvane::program_version() << "\n";
        return 0;
    }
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
