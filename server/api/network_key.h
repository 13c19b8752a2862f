#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// The key a client's limits are counted under. An IPv6 address stands for its /64, the
// smallest network one subscriber is given, so that a client cannot take a fresh address
// from its own network for each try; an IPv4-mapped IPv6 address counts as the IPv4
// address. Anything else (an IPv4 address, a text that is no address) is its own key.
std::string limit_key(std::string_view address);

// The network a client address belongs to, as one operator controls it: the IPv4 /24
// ("203.0.113.0/24") or the IPv6 /64 ("2001:db8:1:2::/64"); an IPv4-mapped IPv6 address
// counts as its IPv4 address. Text that is no address stays as it is.
std::string network_of(const std::string& address);

// The network an operator's hide names, as network_of writes it: a single address stands for
// its /24 or /64, and a network must be an IPv4 /24 or an IPv6 /64, the networks results are
// stored with. nullopt for anything else (a wider or narrower network, a text that is no
// address), which would match nothing.
std::optional<std::string> hide_network_of(const std::string& text);

}  // namespace quilvane
