#include "server/http/command_line.h"

#include <charconv>
#include <optional>

namespace quilvane {

namespace {

std::optional<int> parse_int(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string usage_text() {
    return "usage: quilvane-leaderboard --port N --cert FILE --key FILE [--db PATH | --db "
           "postgresql://...] [--bind ADDRESS]\n"
           "       quilvane-leaderboard --port N --http [--db ...] [--bind ADDRESS]\n"
           "       quilvane-leaderboard admin [--db ...] COMMAND ...   (admin --help lists them)\n"
           "\n"
           "  --port N           TCP port, 1 to 65535\n"
           "  --cert FILE        PEM certificate chain (server certificate first)\n"
           "  --key FILE         PEM private key of the certificate\n"
           "  --db PATH          SQLite database file (default: leaderboard.db in the working\n"
           "                     directory), or a postgresql:// connection URI\n"
           "  --bind ADDRESS     address to listen on (default: all interfaces; 127.0.0.1 with "
           "--http)\n"
           "  --http             plain HTTP for a reverse proxy on the same host, no TLS\n"
           "  --submit-limit N   submissions per minute per client address (default 20, 0 = no "
           "limit)\n"
           "  --max-connections N\n"
           "                     connections open at once (default 4096); more are refused\n"
           "  --max-connections-per-address N\n"
           "                     connections open at once from one client address (default 64,\n"
           "                     0 = no cap; with --http the proxy on loopback is not capped)\n"
           "  --request-timeout N\n"
           "                     seconds a client has to send one whole request (default 10)\n"
           "  --confirm-networks N\n"
           "                     distinct networks (IPv4 /16, IPv6 /48 unless set below)\n"
           "                     whose results a new processor name needs before it is ranked\n"
           "                     (default 3; 1 ranks a name at its first result)\n"
           "  --confirm-prefix-v4 N\n"
           "                     IPv4 prefix length of one confirming network, 8 to 24\n"
           "                     (default 16)\n"
           "  --confirm-prefix-v6 N\n"
           "                     IPv6 prefix length of one confirming network, 16 to 64\n"
           "                     (default 48)\n"
           "  --review-top N     in a ranking that already holds N processors, a name not\n"
           "                     approved that would reach the first N places waits for\n"
           "                     admin approve\n"
           "                     (default 10, 0 = never)\n"
           "  --window-percent N\n"
           "                     a result more than N % from its ranked processor's figure is\n"
           "                     set aside (default 30, 1 to 1000)\n"
           "  --new-names-per-day N\n"
           "                     new processor names one network may introduce in 24 hours\n"
           "                     (default 3, 0 = no cap)\n"
           "  --trusted-proxies N\n"
           "                     with --http: reverse proxies in a row whose X-Forwarded-For\n"
           "                     entries are believed (default 1, 0 = the header is ignored)\n"
           "  --db-connections N\n"
           "                     with PostgreSQL: connections this process keeps at most\n"
           "                     (default 8)\n"
           "  --help             this text\n"
           "  --version          the program's version\n";
}

std::string effective_bind_address(const ServerOptions& options) {
    if (!options.bind_address.empty()) {
        return options.bind_address;
    }
    return options.plain_http ? "127.0.0.1" : "0.0.0.0";
}

CommandLine parse_command_line(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return ShowUsage{};
        }
    }
    ServerOptions options;
    bool port_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--http") {
            options.plain_http = true;
            continue;
        }
        const bool takes_value =
            flag == "--port" || flag == "--cert" || flag == "--key" || flag == "--db" ||
            flag == "--bind" || flag == "--submit-limit" || flag == "--max-connections" ||
            flag == "--max-connections-per-address" || flag == "--request-timeout" ||
            flag == "--confirm-networks" || flag == "--new-names-per-day" ||
            flag == "--confirm-prefix-v4" || flag == "--confirm-prefix-v6" ||
            flag == "--review-top" || flag == "--window-percent" || flag == "--trusted-proxies" ||
            flag == "--db-connections";
        if (!takes_value) {
            return UsageError{"unknown option: " + flag};
        }
        if (i + 1 >= arguments.size()) {
            return UsageError{flag + " needs a value"};
        }
        const std::string& value = arguments[++i];
        if (value.empty()) {
            return UsageError{flag + " needs a non-empty value"};
        }
        if (flag == "--port") {
            const auto port = parse_int(value, 1, 65535);
            if (!port) {
                return UsageError{"--port must be a number from 1 to 65535, not " + value};
            }
            options.port = *port;
            port_given = true;
        } else if (flag == "--submit-limit") {
            const auto limit = parse_int(value, 0, 1000000);
            if (!limit) {
                return UsageError{"--submit-limit must be a number from 0 to 1000000, not " +
                                  value};
            }
            options.submissions_per_minute = *limit;
        } else if (flag == "--max-connections") {
            const auto limit = parse_int(value, 1, 1000000);
            if (!limit) {
                return UsageError{"--max-connections must be a number from 1 to 1000000, not " +
                                  value};
            }
            options.max_connections = *limit;
        } else if (flag == "--max-connections-per-address") {
            const auto limit = parse_int(value, 0, 1000000);
            if (!limit) {
                return UsageError{
                    "--max-connections-per-address must be a number from 0 to 1000000, not " +
                    value};
            }
            options.max_connections_per_address = *limit;
        } else if (flag == "--request-timeout") {
            const auto seconds = parse_int(value, 1, 3600);
            if (!seconds) {
                return UsageError{"--request-timeout must be a number from 1 to 3600, not " +
                                  value};
            }
            options.request_timeout_seconds = *seconds;
        } else if (flag == "--confirm-networks") {
            const auto networks = parse_int(value, 1, 1000);
            if (!networks) {
                return UsageError{"--confirm-networks must be a number from 1 to 1000, not " +
                                  value};
            }
            options.policy.confirm_networks = *networks;
        } else if (flag == "--confirm-prefix-v4") {
            const auto prefix = parse_int(value, 8, 24);
            if (!prefix) {
                return UsageError{"--confirm-prefix-v4 must be a number from 8 to 24, not " +
                                  value};
            }
            options.policy.confirm_prefix_v4 = *prefix;
        } else if (flag == "--confirm-prefix-v6") {
            const auto prefix = parse_int(value, 16, 64);
            if (!prefix) {
                return UsageError{"--confirm-prefix-v6 must be a number from 16 to 64, not " +
                                  value};
            }
            options.policy.confirm_prefix_v6 = *prefix;
        } else if (flag == "--review-top") {
            const auto places = parse_int(value, 0, 100);
            if (!places) {
                return UsageError{"--review-top must be a number from 0 to 100, not " + value};
            }
            options.policy.review_top = *places;
        } else if (flag == "--window-percent") {
            const auto percent = parse_int(value, 1, 1000);
            if (!percent) {
                return UsageError{"--window-percent must be a number from 1 to 1000, not " + value};
            }
            options.policy.window_percent = *percent;
        } else if (flag == "--new-names-per-day") {
            const auto names = parse_int(value, 0, 1000000);
            if (!names) {
                return UsageError{"--new-names-per-day must be a number from 0 to 1000000, not " +
                                  value};
            }
            options.policy.new_names_per_network_per_day = *names;
        } else if (flag == "--trusted-proxies") {
            const auto proxies = parse_int(value, 0, 16);
            if (!proxies) {
                return UsageError{"--trusted-proxies must be a number from 0 to 16, not " + value};
            }
            options.trusted_proxies = *proxies;
        } else if (flag == "--db-connections") {
            const auto connections = parse_int(value, 1, 100);
            if (!connections) {
                return UsageError{"--db-connections must be a number from 1 to 100, not " + value};
            }
            options.database_connections = *connections;
        } else if (flag == "--cert") {
            options.cert_file = value;
        } else if (flag == "--key") {
            options.key_file = value;
        } else if (flag == "--db") {
            options.database = value;
        } else {
            options.bind_address = value;
        }
    }
    if (!port_given) {
        return UsageError{"--port is required"};
    }
    if (options.plain_http) {
        if (!options.cert_file.empty() || !options.key_file.empty()) {
            return UsageError{"--http serves without TLS: drop --cert and --key"};
        }
    } else if (options.cert_file.empty() || options.key_file.empty()) {
        return UsageError{"--cert and --key are required (or --http behind a reverse proxy)"};
    }
    return options;
}

}  // namespace quilvane
