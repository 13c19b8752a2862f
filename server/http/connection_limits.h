#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quilvane {

// Counts the open connections of the whole server and of each client address, so that one
// address (or a crowd) cannot take every socket. An IPv6 address counts as its /64
// (limit_key). Thread-safe.
class ConnectionLimits {
  public:
    enum class Admission { admitted, server_full, address_full };

    // per_address 0: no cap per address.
    ConnectionLimits(std::size_t total, std::size_t per_address)
        : total_limit_(total), per_address_limit_(per_address) {}

    // An admitted connection must be released exactly once with the same address.
    // counted_per_address false leaves the address out of its own cap (a trusted proxy).
    Admission admit(const std::string& address, bool counted_per_address);
    void release(const std::string& address, bool counted_per_address);

    std::size_t open_connections() const;

  private:
    std::size_t total_limit_;
    std::size_t per_address_limit_;
    mutable std::mutex mutex_;
    std::size_t open_ = 0;
    std::unordered_map<std::string, std::size_t> per_address_;
};

}  // namespace quilvane
