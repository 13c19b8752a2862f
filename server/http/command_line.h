#pragma once

#include <span>
#include <string>
#include <variant>

#include "server/results/robust_ranking.h"

namespace quilvane {

// How the server was asked to run.
struct ServerOptions {
    int port = 0;
    std::string cert_file;
    std::string key_file;
    std::string database = "leaderboard.db";
    std::string bind_address;  // empty: all interfaces for HTTPS, loopback for --http
    bool plain_http = false;
    int submissions_per_minute = 20;       // per client address; 0 switches the limit off
    int max_connections = 4096;            // open at once; more are refused with 503
    int max_connections_per_address = 64;  // 0 switches the cap off
    int request_timeout_seconds = 10;      // for a whole request, headers and body
    SubmitPolicy policy;                   // confirmation, new names, outliers
    int trusted_proxies = 1;       // with --http: reverse proxies whose X-Forwarded-For is believed
    int database_connections = 8;  // PostgreSQL: connections this process keeps at most
};

struct ShowUsage {};
struct ShowVersion {};

struct UsageError {
    std::string message;
};

using CommandLine = std::variant<ServerOptions, ShowUsage, ShowVersion, UsageError>;

// Reads the arguments after the program name; --help or --version anywhere wins
// (the first of them).
CommandLine parse_command_line(std::span<const std::string> arguments);

std::string usage_text();

// The address to listen on after defaults are applied.
std::string effective_bind_address(const ServerOptions& options);

}  // namespace quilvane
