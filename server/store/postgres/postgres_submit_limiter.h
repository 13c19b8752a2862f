#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "server/limits/submit_limiter.h"
#include "server/store/postgres/postgres_pool.h"

namespace quilvane {

// The submission limit kept in PostgreSQL: one row per client address with the times of its
// recent submissions, checked and updated in one statement under the row's lock, so that
// processes sharing the database enforce one exact limit. Times are the database's clock.
// Uses the connections of the store's pool and creates its own table.
class PostgresSubmitLimiter : public ISubmitLimiter {
  public:
    // Throws StoreError.
    PostgresSubmitLimiter(std::shared_ptr<PostgresPool> pool, std::size_t limit,
                          std::chrono::seconds window);

    bool allow(const std::string& client, Clock::time_point now, Deadline deadline) override;

  private:
    std::shared_ptr<PostgresPool> pool_;
    std::size_t limit_;
    std::string window_;  // as a PostgreSQL interval
    std::atomic<unsigned> calls_since_sweep_{0};
};

}  // namespace quilvane
