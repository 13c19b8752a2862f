/*
 * Turns address text into the strings that limits and stored networks are compared by. limit_key
 * parses and normalises; network_of builds on its result, and hide_network_of checks an operator's
 * text before handing the bare address to network_of. Because they share that path, the same
 * network comes out in the same spelling.
 */
#include "server/api/network_key.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>

namespace quilvane {

std::string limit_key(std::string_view address) {
    namespace ip = boost::asio::ip;
    boost::system::error_code ec;
    const ip::address parsed = ip::make_address(std::string(address), ec);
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
    // Clearing the last 8 of the 16 bytes leaves the /64 prefix: 2001:db8:1:2:3:4:5:6 becomes
    // 2001:db8:1:2::/64.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return ip::address_v6(bytes).to_string() + "/64";
}

std::string network_of(const std::string& address) {
    namespace ip = boost::asio::ip;
    // The limit key already stands for an IPv6 address's /64 and maps IPv4-mapped addresses
    // to IPv4; only an IPv4 address is left to widen to its /24.
    const std::string key = limit_key(address);
    boost::system::error_code ec;
    const ip::address_v4 v4 = ip::make_address_v4(key, ec);
    // A key ending in "/64" does not parse as IPv4, nor does text that is no address, so both are
    // returned as limit_key left them.
    if (ec) {
        return key;
    }
    auto bytes = v4.to_bytes();
    bytes[3] = 0;
    return ip::address_v4(bytes).to_string() + "/24";
}

std::optional<std::string> hide_network_of(const std::string& text) {
    namespace ip = boost::asio::ip;
    const auto slash = text.find('/');
    // Without a slash, find gives npos and substr takes the whole text.
    const std::string address = text.substr(0, slash);
    boost::system::error_code ec;
    const ip::address parsed = ip::make_address(address, ec);
    if (ec) {
        return std::nullopt;
    }
    if (slash != std::string::npos) {
        // An IPv4-mapped address must carry 24, because network_of widens it as IPv4.
        const bool v4 = parsed.is_v4() || (parsed.is_v6() && parsed.to_v6().is_v4_mapped());
        if (text.substr(slash + 1) != (v4 ? "24" : "64")) {
            return std::nullopt;
        }
    }
    return network_of(address);
}

}  // namespace quilvane
