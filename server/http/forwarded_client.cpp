#include "server/http/forwarded_client.h"

#include <boost/asio/ip/address.hpp>
#include <vector>

#include "server/api/header_text.h"

namespace quilvane {

namespace {

constexpr std::size_t kMaxAddressBytes = 64;

// An X-Forwarded-For entry as an address: "192.0.2.7", "192.0.2.7:1111", "2001:db8::7",
// "[2001:db8::7]" or "[2001:db8::7]:2222", written back in its canonical form so that one
// client is one key however a proxy spells it; nullopt for anything else.
std::optional<std::string> forwarded_address(std::string_view entry) {
    namespace ip = boost::asio::ip;
    std::string_view host = entry;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!port.empty() && !port.starts_with(':')) {
            return std::nullopt;
        }
    } else if (const auto colon = host.find(':');
               colon != std::string_view::npos &&
               host.find(':', colon + 1) == std::string_view::npos) {
        // One colon: an IPv4 address and its port (an IPv6 address has at least two).
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    if (!port.empty()) {
        port.remove_prefix(1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoul(std::string(port)) > 65535) {
            return std::nullopt;
        }
    }
    boost::system::error_code ec;
    const ip::address address = ip::make_address(std::string(host), ec);
    if (ec || (entry.starts_with('[') && !address.is_v6())) {
        return std::nullopt;
    }
    return address.to_string();
}

}  // namespace

std::optional<std::string> forwarded_client(std::span<const std::string_view> field_lines,
                                            int trusted_proxies) {
    if (trusted_proxies <= 0) {
        return std::nullopt;
    }
    std::vector<std::string_view> entries;
    for (std::string_view line : field_lines) {
        while (true) {
            const auto comma = line.find(',');
            // Empty list elements carry nothing (a list may hold them).
            if (const std::string_view entry = trimmed(line.substr(0, comma)); !entry.empty()) {
                entries.push_back(entry);
            }
            if (comma == std::string_view::npos) {
                break;
            }
            line.remove_prefix(comma + 1);
        }
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    const std::size_t from_end = static_cast<std::size_t>(trusted_proxies);
    const std::string_view client =
        entries.size() >= from_end ? entries[entries.size() - from_end] : entries.front();
    if (client.size() > kMaxAddressBytes) {
        return std::nullopt;
    }
    return forwarded_address(client);
}

}  // namespace quilvane
