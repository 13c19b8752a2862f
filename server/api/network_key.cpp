#include "server/api/network_key.h"

#include <boost/asio/ip/address_v4.hpp>

#include "server/api/client_address.h"

namespace quilvane {

std::string network_of(const std::string& address) {
    namespace ip = boost::asio::ip;
    // The limit key already stands for an IPv6 address's /64 and maps IPv4-mapped addresses
    // to IPv4; only an IPv4 address is left to widen to its /24.
    const std::string key = limit_key(address);
    boost::system::error_code ec;
    const ip::address_v4 v4 = ip::make_address_v4(key, ec);
    if (ec) {
        return key;
    }
    auto bytes = v4.to_bytes();
    bytes[3] = 0;
    return ip::address_v4(bytes).to_string() + "/24";
}

}  // namespace quilvane
