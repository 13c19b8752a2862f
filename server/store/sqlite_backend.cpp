/*
 * Pairs a store on the SQLite file with an in-process limiter; the store opens first, so its
 * failure creates no limiter.
 */
#include "server/store/sqlite_backend.h"

#include "server/limits/rate_limiter.h"
#include "server/store/sqlite_store.h"

namespace quilvane {

Backend open_sqlite_backend(const std::string& path, std::size_t submit_limit,
                            std::chrono::seconds window) {
    return {std::make_unique<SqliteStore>(path),
            std::make_unique<RateLimiter>(submit_limit, window), "SQLite " + path};
}

}  // namespace quilvane
