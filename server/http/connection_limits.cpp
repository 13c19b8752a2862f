/*
 * Admission counts a connection in the total and, where asked, under its address key; release
 * undoes both, so it needs the same arguments as the admission.
 */
#include "server/http/connection_limits.h"

#include "server/api/network_key.h"

namespace quilvane {

ConnectionLimits::Admission ConnectionLimits::admit(const std::string& address,
                                                    bool counted_per_address) {
    const std::lock_guard lock(mutex_);
    if (open_ >= total_limit_) {
        return Admission::server_full;
    }
    if (counted_per_address && per_address_limit_ != 0) {
        // A new key starts at 0 and the cap is at least 1 here, so a refusal never leaves a fresh
        // entry behind.
        std::size_t& count = per_address_[limit_key(address)];
        if (count >= per_address_limit_) {
            return Admission::address_full;
        }
        ++count;
    }
    ++open_;
    return Admission::admitted;
}

void ConnectionLimits::release(const std::string& address, bool counted_per_address) {
    const std::lock_guard lock(mutex_);
    --open_;
    if (counted_per_address && per_address_limit_ != 0) {
        const auto it = per_address_.find(limit_key(address));
        // The entry goes when its last connection closes, which keeps the map from growing with
        // past clients.
        if (it != per_address_.end() && --it->second == 0) {
            per_address_.erase(it);  // the map holds only addresses with open connections
        }
    }
}

std::size_t ConnectionLimits::open_connections() const {
    const std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace quilvane
