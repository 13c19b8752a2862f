#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quilvane {

// The key a client's limits are counted under. An IPv6 address stands for its /64, the
// smallest network one subscriber is given, so that a client cannot take a fresh address
// from its own network for each try; an IPv4-mapped IPv6 address counts as the IPv4
// address. Anything else (an IPv4 address, a text that is no address) is its own key.
std::string limit_key(std::string_view address);

// The client behind trusted_proxies reverse proxies, read from the X-Forwarded-For field
// lines in the order received: the lines form one comma-separated list, each proxy appends
// the address it was reached from, so the client is the entry that many places from the end
// (the first entry when the list is shorter). An entry is read as an address with any port
// and brackets stripped ("192.0.2.7:1111", "[2001:db8::7]:2222"), so that a client cannot
// count as many by varying the port. nullopt when that entry is no address or there is none:
// the caller then counts the peer.
std::optional<std::string> forwarded_client(std::span<const std::string_view> field_lines,
                                            int trusted_proxies);

}  // namespace quilvane
