/*
 * Turns the program's arguments into ServerOptions, a request for usage or version, or the message
 * of the first mistake found. One static table gives each option its name, help and kind, and
 * where it takes effect a setter that writes into ServerOptions; parsing looks names up in it and
 * the usage text prints it. Parsing first scans the whole line for help or version, then applies
 * the options from left to right. How options fit together is checked only after the last one, as
 * their order is free.
 */
#include "server/http/command_line.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quilvane {

namespace {

// The whole text must be one decimal number within the range: "80x" stops before the end, " 80"
// and "+80" do not start a number for from_chars, and a value too large for int sets ec. Each
// gives nullopt.
std::optional<int> parse_int(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// One option of the service: how the usage lists it and what giving it does. The
// usage and the reader both come from the one table below, so neither can name an
// option the other does not know.
struct ServerFlag {
    // The kind decides which setter is filled in; the others stay null, so a caller must test the
    // kind before calling one.
    enum class Kind { flag, text, number, help, version };
    std::string_view name;
    std::string_view value_name;         // shown after the name; empty for a flag
    // Needs at least one line: flag_lines adds a short option's name to the text together with the
    // first help line.
    std::vector<std::string_view> help;  // the usage's lines
    Kind kind = Kind::flag;
    void (*set_flag)(ServerOptions&) = nullptr;                      // Kind::flag
    void (*set_text)(ServerOptions&, const std::string&) = nullptr;  // Kind::text
    // Kind::number: a whole number from low to high.
    int low = 0;
    int high = 0;
    void (*set_number)(ServerOptions&, int) = nullptr;
};

// These three builders fill ServerFlag by position, so a change in the order of its members must
// be carried over to them.
ServerFlag flag(std::string_view name, std::vector<std::string_view> help,
                void (*set)(ServerOptions&)) {
    return {name, {}, std::move(help), ServerFlag::Kind::flag, set};
}

ServerFlag text(std::string_view name, std::string_view value_name,
                std::vector<std::string_view> help,
                void (*set)(ServerOptions&, const std::string&)) {
    return {name, value_name, std::move(help), ServerFlag::Kind::text, nullptr, set};
}

// Both bounds are inclusive, and they also supply the range named in the error message.
ServerFlag number(std::string_view name, std::vector<std::string_view> help, int low, int high,
                  void (*set)(ServerOptions&, int)) {
    return {name, "N", std::move(help), ServerFlag::Kind::number, nullptr, nullptr, low, high, set};
}

// An option that sets something needs just one entry here. The defaults quoted in the help are
// plain text and must be kept in step with the initial values of the options.
const std::vector<ServerFlag>& server_flags() {
    using Kind = ServerFlag::Kind;
    // Static, so the pointers that find_flag returns stay valid. The lambdas capture nothing,
    // which is what lets them convert to plain function pointers.
    static const std::vector<ServerFlag> flags = {
        number("--port", {"TCP port, 1 to 65535"}, 1, 65535,
               [](ServerOptions& o, int n) { o.port = n; }),
        text("--cert", "FILE", {"PEM certificate chain (server certificate first)"},
             [](ServerOptions& o, const std::string& v) { o.cert_file = v; }),
        text("--key", "FILE", {"PEM private key of the certificate"},
             [](ServerOptions& o, const std::string& v) { o.key_file = v; }),
        text("--db", "PATH",
             {"SQLite database file (default: leaderboard.db in the working",
              "directory), or a postgresql:// connection URI"},
             [](ServerOptions& o, const std::string& v) { o.database = v; }),
        text("--bind", "ADDRESS",
             {"address to listen on (default: all interfaces; 127.0.0.1 with --http)"},
             [](ServerOptions& o, const std::string& v) { o.bind_address = v; }),
        flag("--http", {"plain HTTP for a reverse proxy on the same host, no TLS"},
             [](ServerOptions& o) { o.plain_http = true; }),
        number("--submit-limit",
               {"submissions per minute per client address (default 20, 0 = no limit)"}, 0, 1000000,
               [](ServerOptions& o, int n) { o.submissions_per_minute = n; }),
        number("--max-connections", {"connections open at once (default 4096); more are refused"},
               1, 1000000, [](ServerOptions& o, int n) { o.max_connections = n; }),
        number("--max-connections-per-address",
               {"connections open at once from one client address (default 64,",
                "0 = no cap; with --http the proxy on loopback is not capped)"},
               0, 1000000, [](ServerOptions& o, int n) { o.max_connections_per_address = n; }),
        number("--request-timeout", {"seconds a client has to send one whole request (default 10)"},
               1, 3600, [](ServerOptions& o, int n) { o.request_timeout_seconds = n; }),
        number("--confirm-networks",
               {"distinct networks (IPv4 /16, IPv6 /48 unless set below)",
                "whose results a new processor name needs before it is ranked",
                "(default 3; 1 ranks a name at its first result)"},
               1, 1000, [](ServerOptions& o, int n) { o.policy.confirm_networks = n; }),
        number("--confirm-prefix-v4",
               {"IPv4 prefix length of one confirming network, 8 to 24", "(default 16)"}, 8, 24,
               [](ServerOptions& o, int n) { o.policy.confirm_prefix_v4 = n; }),
        number("--confirm-prefix-v6",
               {"IPv6 prefix length of one confirming network, 16 to 64", "(default 48)"}, 16, 64,
               [](ServerOptions& o, int n) { o.policy.confirm_prefix_v6 = n; }),
        number("--review-top",
               {"in a ranking that already holds N processors, a name not",
                "approved that would reach the first N places waits for", "admin approve",
                "(default 10, 0 = never)"},
               0, 100, [](ServerOptions& o, int n) { o.policy.review_top = n; }),
        number("--window-percent",
               {"a result more than N % from its ranked processor's figure is",
                "set aside (default 30, 1 to 1000)"},
               1, 1000, [](ServerOptions& o, int n) { o.policy.window_percent = n; }),
        number("--new-names-per-day",
               {"new processor names one network may introduce in 24 hours",
                "(default 3, 0 = no cap)"},
               0, 1000000,
               [](ServerOptions& o, int n) { o.policy.new_names_per_network_per_day = n; }),
        number("--trusted-proxies",
               {"with --http: reverse proxies in a row whose X-Forwarded-For",
                "entries are believed (default 1, 0 = the header is ignored)"},
               0, 16, [](ServerOptions& o, int n) { o.trusted_proxies = n; }),
        number("--db-connections",
               {"with PostgreSQL: connections this process keeps at most", "(default 8)"}, 1, 100,
               [](ServerOptions& o, int n) { o.database_connections = n; }),
        {"--help", {}, {"this text"}, Kind::help},
        {"--version", {}, {"the program's version"}, Kind::version},
    };
    return flags;
}

// Names match exactly: no abbreviations and no --name=value form. A null result means an unknown
// option.
const ServerFlag* find_flag(std::string_view name) {
    for (const ServerFlag& f : server_flags()) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// "  --port N           TCP port, 1 to 65535": help from the 22nd column, on a line
// of its own after a name too long to leave two spaces before it.
std::string flag_lines(const ServerFlag& f) {
    constexpr std::size_t kHelpColumn = 21;
    std::string left(2, ' ');
    left += f.name;
    if (!f.value_name.empty()) {
        left += ' ';
        left += f.value_name;
    }
    std::string text;
    // A name must leave two spaces before the help. "  --submit-limit N" has 18 characters and
    // shares its line; "  --db-connections N" has 20, and 20 + 2 exceeds 21, so its help starts on
    // the next line.
    if (left.size() + 2 > kHelpColumn) {
        text = left + "\n";
        left.clear();
    }
    for (const std::string_view line : f.help) {
        // Pads the name on the first pass. After the clear below, or when the name has its own
        // line, this yields 21 spaces, so further help lines align.
        left.resize(kHelpColumn, ' ');
        text += left;
        text += line;
        text += '\n';
        left.clear();
    }
    return text;
}

}  // namespace

// The synopsis is written by hand and only the option list follows the table, so a change to what
// is required must be made here too.
std::string usage_text() {
    std::string text =
        "usage: quilvane-leaderboard --port N --cert FILE --key FILE [--db PATH | --db "
        "postgresql://...] [--bind ADDRESS]\n"
        "       quilvane-leaderboard --port N --http [--db ...] [--bind ADDRESS]\n"
        "       quilvane-leaderboard admin [--db ...] COMMAND ...   (admin --help lists them)\n"
        "\n";
    for (const ServerFlag& f : server_flags()) {
        text += flag_lines(f);
    }
    return text;
}

// An address that was given wins in both modes. Plain HTTP otherwise stays on loopback, so that
// unencrypted traffic is not offered to other hosts.
std::string effective_bind_address(const ServerOptions& options) {
    if (!options.bind_address.empty()) {
        return options.bind_address;
    }
    return options.plain_http ? "127.0.0.1" : "0.0.0.0";
}

namespace {

// Help or the version, whichever comes first on the line; nothing when neither is
// asked for.
std::optional<CommandLine> help_or_version(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        // -h is known only here, as another spelling of --help. Every argument is looked at, even
        // one in the place of a value: "--cert --help" shows the usage.
        const ServerFlag* f = find_flag(argument == "-h" ? "--help" : argument);
        if (f != nullptr && f->kind == ServerFlag::Kind::help) {
            return ShowUsage{};
        }
        if (f != nullptr && f->kind == ServerFlag::Kind::version) {
            return ShowVersion{};
        }
    }
    return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
    // They win over anything else on the line, mistakes included.
    if (std::optional<CommandLine> shown = help_or_version(arguments)) {
        // Returning here also keeps the help and version kinds out of the loop below, which would
        // find no setter for them.
        return *shown;
    }
    ServerOptions options;
    bool port_given = false;
    // Each setter overwrites, so the last of a repeated option counts, but an earlier bad value
    // still ends the parse.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const ServerFlag* f = find_flag(name);
        if (f == nullptr) {
            return UsageError{"unknown option: " + name};
        }
        if (f->kind == ServerFlag::Kind::flag) {
            f->set_flag(options);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            return UsageError{name + " needs a value"};
        }
        // Steps past the value so that the next round starts at an option name, not at this value.
        const std::string& value = arguments[++i];
        // Empty strings stand for "not given" in the checks below and in effective_bind_address,
        // so an empty value must not get that far.
        if (value.empty()) {
            return UsageError{name + " needs a non-empty value"};
        }
        if (f->kind == ServerFlag::Kind::text) {
            f->set_text(options, value);
            continue;
        }
        // Only the number kind is left at this point, so set_number is filled in.
        const std::optional<int> n = parse_int(value, f->low, f->high);
        if (!n) {
            return UsageError{name + " must be a number from " + std::to_string(f->low) + " to " +
                              std::to_string(f->high) + ", not " + value};
        }
        f->set_number(options, *n);
        // Set only after the value has passed, so a bad port is reported by its range and not as
        // missing.
        port_given = port_given || f->name == "--port";
    }
    if (!port_given) {
        return UsageError{"--port is required"};
    }
    // The two modes exclude each other: with --http even one of the TLS files is an error, and
    // without it both are needed. This waits for the end of the loop because --http may follow
    // --cert.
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
