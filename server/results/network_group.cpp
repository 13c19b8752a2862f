/*
 * Cuts the address in an "address/bits" text down to a shorter prefix and writes it back as text,
 * trying IPv4 before IPv6. Each way out that does not shorten the prefix returns the input
 * unchanged, so the result serves as a grouping key for odd text too.
 */
#include "server/results/network_group.h"

#include <algorithm>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <charconv>

namespace quilvane {

namespace {

// Keeps the first bits of bytes, clears the rest.
template <class Bytes>
void keep_prefix(Bytes& bytes, int bits) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A prefix of 20 keeps 8, 8, 4 and 0 bits of four bytes; 0xFF00 >> 4 is 0x0FF0, whose low
        // byte 0xF0 masks the third. Without the clamp, later bytes would shift by a negative
        // count, which is undefined.
        const int kept = std::clamp(bits - static_cast<int>(i) * 8, 0, 8);
        bytes[i] &= static_cast<unsigned char>(0xFF00u >> kept);
    }
}

}  // namespace

std::string network_group(const std::string& network, int v4_prefix, int v6_prefix) {
    namespace ip = boost::asio::ip;
    const auto slash = network.find('/');
    if (slash == std::string::npos) {
        return network;
    }
    int own_prefix = 0;
    const char* end = network.data() + network.size();
    const auto [ptr, ec] = std::from_chars(network.data() + slash + 1, end, own_prefix);
    // Digits must run to the very end: "/24x" stops at the x.
    if (ec != std::errc() || ptr != end) {
        return network;
    }
    const std::string address = network.substr(0, slash);
    boost::system::error_code error;
    if (auto v4 = ip::make_address_v4(address, error); !error) {
        if (v4_prefix >= own_prefix) {
            return network;
        }
        auto bytes = v4.to_bytes();
        keep_prefix(bytes, v4_prefix);
        return ip::address_v4(bytes).to_string() + "/" + std::to_string(v4_prefix);
    }
    if (auto v6 = ip::make_address_v6(address, error); !error) {
        if (v6_prefix >= own_prefix) {
            return network;
        }
        auto bytes = v6.to_bytes();
        keep_prefix(bytes, v6_prefix);
        return ip::address_v6(bytes).to_string() + "/" + std::to_string(v6_prefix);
    }
    return network;
}

}  // namespace quilvane
