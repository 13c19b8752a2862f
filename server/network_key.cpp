/*
 * Turns a client address into the text of its network, /24 for IPv4 and /64 for IPv6; text that
 * does not parse comes back unchanged.
 */
#include "server/network_key.h"

#include <boost/asio/ip/address.hpp>

namespace quilvane {

std::string network_of(const std::string& address) {
    namespace ip = boost::asio::ip;
    boost::system::error_code ec;
    ip::address parsed = ip::make_address(address, ec);
    if (ec) {
        return address;
    }
    // A mapped address starts with 8 zero bytes, so unless unwrapped every IPv4 client would share
    // one /64.
    if (parsed.is_v6() && parsed.to_v6().is_v4_mapped()) {
        parsed = ip::make_address_v4(ip::v4_mapped, parsed.to_v6());
    }
    if (parsed.is_v4()) {
        auto bytes = parsed.to_v4().to_bytes();
        bytes[3] = 0;
        return ip::address_v4(bytes).to_string() + "/24";
    }
    auto bytes = parsed.to_v6().to_bytes();
    for (std::size_t i = 8; i < bytes.size(); ++i) {
        bytes[i] = 0;
    }
    return ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace quilvane
