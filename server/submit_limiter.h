#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace quilvane {

// Decides whether a client address may submit now: at most a number of submissions in any
// sliding window. Implementations are thread-safe.
class ISubmitLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~ISubmitLimiter() = default;

    // Records the submission and tells whether it is within the limit; refused ones are not
    // recorded. Throws StoreError when the limit's state cannot be reached.
    virtual bool allow(const std::string& client, Clock::time_point now) = 0;
};

// The limit for a database: kept in PostgreSQL itself, so that every server process behind
// the same database counts against one limit; in this process's memory for SQLite. A limit
// of 0 allows everything. Throws StoreError.
std::unique_ptr<ISubmitLimiter> open_submit_limiter(const std::string& database, std::size_t limit,
                                                    std::chrono::seconds window);

}  // namespace quilvane
