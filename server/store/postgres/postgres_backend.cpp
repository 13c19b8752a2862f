/*
 * Builds the PostgreSQL backend around one pool, which the store and, for a nonzero limit, the
 * submission limiter hold together.
 */
#include "server/store/postgres/postgres_backend.h"

#include "server/limits/rate_limiter.h"
#include "server/store/postgres/postgres_pool.h"
#include "server/store/postgres/postgres_store.h"
#include "server/store/postgres/postgres_submit_limiter.h"

namespace quilvane {

Backend open_postgres_backend(const PostgresSettings& settings, std::size_t submit_limit,
                              std::chrono::seconds window) {
    auto pool = std::make_shared<PostgresPool>(settings);
    Backend backend{std::make_unique<PostgresStore>(pool), nullptr, "PostgreSQL"};
    // A limit of zero takes RateLimiter, built without the pool, so only the store then uses its
    // connections.
    if (submit_limit == 0) {
        backend.limiter = std::make_unique<RateLimiter>(0, window);
    } else {
        backend.limiter = std::make_unique<PostgresSubmitLimiter>(pool, submit_limit, window);
    }
    return backend;
}

}  // namespace quilvane
