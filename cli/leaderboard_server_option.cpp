// --server and --ca-file of quilvane-cli, and printing server text safely.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/leaderboard_command.h"

namespace quilvane {
namespace {

// The emptiness test comes first because front() and back() need a character. A name may hold dots
// and dashes but must start and end with a letter or digit, so "-a" and "a." are refused.
bool is_host_name(std::string_view host) {
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; };
    return !host.empty() && std::all_of(host.begin(), host.end(), allowed) &&
           std::isalnum(static_cast<unsigned char>(host.front())) &&
           std::isalnum(static_cast<unsigned char>(host.back()));
}

bool is_ipv6_address(std::string_view host) {
    const auto allowed = [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; };
    return host.find(':') != std::string_view::npos &&
           std::all_of(host.begin(), host.end(), allowed);
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Digits only, and at most five of them, so std::stol below can neither throw nor overflow,
    // and a sign or blank it would accept is refused.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    const long value = std::stol(std::string(text));
    // "0" and "99999" pass the digit check and stop here; "00443" gives 443. The cast below then
    // loses nothing.
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Why the file cannot serve as extra trust, checked before any work so that a
// typo does not surface only after a whole benchmark; empty when it can.
std::string ca_file_problem(const std::string& path) {
    std::string shown = printable_text(path);
    shown.insert(shown.begin(), '\'');
    shown.push_back('\'');
    // With an error code the folder test does not throw; a path that cannot be examined goes on to
    // the open below.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return "--ca-file: " + shown + " is a folder, not a PEM file";
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "--ca-file: cannot read " + shown;
    }
    // A certificate bundle is small; the start of a file tells what it is.
    std::string text(1 << 20, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, so gcount() gives the real length.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.empty()) {
        return "--ca-file: " + shown + " is empty";
    }
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return "--ca-file: " + shown + " holds no PEM certificate";
    }
    return {};
}

ParsedEndpoint failure(std::string message) {
    return ParsedEndpoint{std::nullopt, std::move(message)};
}

}  // namespace

// Starts from the compiled-in endpoint and overrides only what was given. The certificate file is
// checked first, so a bad one is an error even without a server.
ParsedEndpoint parse_leaderboard_server(const std::string& server, const std::string& ca_file) {
    LeaderboardEndpoint endpoint = compiled_leaderboard_endpoint();
    if (!ca_file.empty()) {
        const std::string problem = ca_file_problem(ca_file);
        if (!problem.empty()) {
            return failure(problem);
        }
        endpoint.ca_file = ca_file;
    }
    if (server.empty()) {
        return ParsedEndpoint{endpoint, {}};
    }
    const std::string bad = "--server takes HOST[:PORT], not '" + printable_text(server) + "'";
    if (server.find('/') != std::string::npos) {
        return failure(bad);  // a URL or a path, not a host
    }
    std::string_view rest = server;
    std::string host;
    if (rest.front() == '[') {
        const std::size_t close = rest.find(']');
        // For "[::1]:8443" the bracket closes at 4, the host is "::1" and ":8443" remains. "[]"
        // gives an empty host, which has no colon and is refused.
        if (close == std::string_view::npos || !is_ipv6_address(rest.substr(1, close - 1))) {
            return failure(bad);
        }
        host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return failure(bad);
        }
    } else {
        const std::size_t colon = rest.find(':');
        host = std::string(rest.substr(0, colon));
        // An unbracketed "::1" is cut at its first colon, which leaves an empty host and fails
        // here.
        if (!is_host_name(host)) {
            return failure(bad);
        }
        // After either branch `rest` is empty or starts with the colon before the port.
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
    }
    endpoint.host = host;
    // A named server does not inherit the compiled-in port.
    endpoint.port = 443;
    if (!rest.empty()) {
        // A colon with nothing after it gives an empty port, which is an error.
        const auto port = parse_port(rest.substr(1));
        if (!port) {
            return failure("--server: the port must be a number from 1 to 65535 in '" +
                           printable_text(server) + "'");
        }
        endpoint.port = *port;
    }
    return ParsedEndpoint{endpoint, {}};
}

std::string printable_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; a tab becomes \x09.
        if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace quilvane
