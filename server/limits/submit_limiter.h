#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quilvane {

// Decides whether a client address may submit now: at most a number of submissions in any
// sliding window. Implementations are thread-safe.
class ISubmitLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~ISubmitLimiter() = default;

    // Records the submission and tells whether it is within the limit; refused ones are not
    // recorded. Throws StoreError when the limit's state cannot be reached by the deadline
    // (DatabaseTimeout once it has passed).
    virtual bool allow(const std::string& client, Clock::time_point now,
                       Clock::time_point deadline) = 0;
};

}  // namespace quilvane
