#pragma once

#include <string>

namespace quilvane {

// The wider network a stored network ("203.0.113.0/24", "2001:db8:1:2::/64") belongs to,
// cut to v4_prefix or v6_prefix bits ("203.0.0.0/16", "2001:db8:1::/48"), so that one
// holder of many small networks counts once. A prefix wider than the network's own, or text
// that is no network (the results of the first release), leaves it as it is.
std::string network_group(const std::string& network, int v4_prefix, int v6_prefix);

}  // namespace quilvane
