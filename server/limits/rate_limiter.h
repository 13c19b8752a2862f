#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/limits/submit_limiter.h"

namespace quilvane {

// Allows each client address at most `limit` requests in any sliding window. A limit of 0
// allows everything. Thread-safe. Kept in this process's memory.
class RateLimiter : public ISubmitLimiter {
  public:
    RateLimiter(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

    // Records the request and tells whether it is within the limit; refused requests are not
    // recorded, so a client that keeps trying is let in again once its window has passed.
    // Kept in memory, it never waits: the deadline does not bind it.
    bool allow(const std::string& client, Clock::time_point now,
               Clock::time_point deadline) override;

    std::size_t tracked_clients() const;

  private:
    void forget_idle_clients(Clock::time_point now);

    std::size_t limit_;
    Clock::duration window_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> recent_;
    Clock::time_point next_sweep_{};
};

}  // namespace quilvane
