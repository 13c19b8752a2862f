/*
 * Keeps one queue of accepted request times per client, oldest at the front, and lets a request in
 * while fewer than the limit remain after the expired ones are dropped.
 */
#include "server/limits/rate_limiter.h"

namespace quilvane {

bool RateLimiter::allow(const std::string& client, Clock::time_point now, Clock::time_point) {
    if (limit_ == 0) {
        return true;
    }
    const std::lock_guard lock(mutex_);
    // The sweep comes before the reference below is taken, since erasing this client's entry
    // afterwards would leave it dangling.
    forget_idle_clients(now);
    std::deque<Clock::time_point>& times = recent_[client];
    while (!times.empty() && now - times.front() >= window_) {
        times.pop_front();
    }
    if (times.size() >= limit_) {
        return false;
    }
    times.push_back(now);
    return true;
}

std::size_t RateLimiter::tracked_clients() const {
    const std::lock_guard lock(mutex_);
    return recent_.size();
}

void RateLimiter::forget_idle_clients(Clock::time_point now) {
    // Once per window, so that the memory held follows the clients of the last window only.
    if (now < next_sweep_) {
        return;
    }
    next_sweep_ = now + window_;
    std::erase_if(recent_, [&](const auto& entry) {
        return entry.second.empty() || now - entry.second.back() >= window_;
    });
}

}  // namespace quilvane
