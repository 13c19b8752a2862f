#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quilvane {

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
