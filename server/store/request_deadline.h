#pragma once

#include <chrono>
#include <optional>

namespace quilvane {

// The moment by which the request the calling thread serves must be answered. The HTTP
// server sets it around each request; storage that waits on the network gives up then, so
// that the client hears "unavailable" instead of nothing. Scopes nest; the inner one holds
// until it ends.
class RequestDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RequestDeadline(Clock::time_point deadline);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // The deadline of the innermost scope on this thread; nullopt outside any request.
    static std::optional<Clock::time_point> current();

  private:
    std::optional<Clock::time_point> outer_;
};

}  // namespace quilvane
