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
// (the first entry when the list is shorter). nullopt when there is no usable entry.
std::optional<std::string> forwarded_client(std::span<const std::string_view> field_lines,
                                            int trusted_proxies);

}  // namespace quilvane
