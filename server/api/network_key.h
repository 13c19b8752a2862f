#pragma once

#include <string>

namespace quilvane {

// The network a client address belongs to, as one operator controls it: the IPv4 /24
// ("203.0.113.0/24") or the IPv6 /64 ("2001:db8:1:2::/64"); an IPv4-mapped IPv6 address
// counts as its IPv4 address. Text that is no address stays as it is.
std::string network_of(const std::string& address);

}  // namespace quilvane
