#pragma once

#include <chrono>
#include <mutex>

#include "server/postgres_connection.h"
#include "server/submit_limiter.h"

namespace quilvane {

// The submission limit kept in PostgreSQL: one row per client address with the times of its
// recent submissions, checked and updated in one statement under the row's lock, so that
// processes sharing the database enforce one exact limit. Times are the database's clock.
// The table is created by PostgresStore.
class PostgresSubmitLimiter : public ISubmitLimiter {
  public:
    PostgresSubmitLimiter(std::string connection_uri, std::size_t limit,
                          std::chrono::seconds window);

    bool allow(const std::string& client, Clock::time_point now) override;

  private:
    std::size_t limit_;
    std::string window_;  // as a PostgreSQL interval
    std::mutex mutex_;
    PostgresConnection connection_;
    unsigned calls_since_sweep_ = 0;
};

}  // namespace quilvane
