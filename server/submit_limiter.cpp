/*
 * Picks where submissions are counted, with the same URI test that chooses the store.
 */
#include "server/submit_limiter.h"

#include "server/postgres_submit_limiter.h"
#include "server/rate_limiter.h"
#include "server/submission_store.h"

namespace quilvane {

std::unique_ptr<ISubmitLimiter> open_submit_limiter(const std::string& database, std::size_t limit,
                                                    std::chrono::seconds window) {
    // With a limit of 0 there is nothing to share between processes, so even a PostgreSQL URI gets
    // the RateLimiter.
    if (is_postgres_uri(database) && limit != 0) {
        return std::make_unique<PostgresSubmitLimiter>(database, limit, window);
    }
    return std::make_unique<RateLimiter>(limit, window);
}

}  // namespace quilvane
