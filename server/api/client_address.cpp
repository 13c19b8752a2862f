/*
 * Works out whom a request is counted against. forwarded_client picks the client's entry out of
 * the forwarding header, and limit_key turns an address into the key its limits are kept under.
 */
#include "server/api/client_address.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <vector>

namespace quilvane {

namespace {

constexpr std::size_t kMaxAddressBytes = 64;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string limit_key(std::string_view address) {
    namespace ip = boost::asio::ip;
    boost::system::error_code ec;
    const ip::address parsed = ip::make_address(std::string(address), ec);
    // Text that does not parse stays as it is, so it still has a key of its own.
    if (ec) {
        return std::string(address);
    }
    if (parsed.is_v4()) {
        return parsed.to_string();
    }
    const ip::address_v6 v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    }
    ip::address_v6::bytes_type bytes = v6.to_bytes();
    // Clears the last 8 of 16 bytes: 2001:db8:1:2::7 becomes "2001:db8:1:2::/64".
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return ip::address_v6(bytes).to_string() + "/64";
}

std::optional<std::string> forwarded_client(std::span<const std::string_view> field_lines,
                                            int trusted_proxies) {
    // With no proxy in front, the header is the client's own claim and is ignored.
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
    return std::string(client);
}

}  // namespace quilvane
