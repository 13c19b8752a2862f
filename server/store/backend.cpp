/*
 * Picks the database by the start of the address: the two PostgreSQL prefixes, compared in lower
 * case, select PostgreSQL, and any other text goes to SQLite. The store-only variant uses default
 * options and drops the limiter.
 */
#include "server/store/backend.h"

#include "server/store/postgres/postgres_backend.h"
#include "server/store/sqlite_backend.h"

namespace quilvane {

Backend open_backend(const std::string& database, const BackendOptions& options) {
    if (database.starts_with("postgresql://") || database.starts_with("postgres://")) {
        PostgresSettings settings{database};
        settings.pool_size = options.connections;
        return open_postgres_backend(settings, options.submit_limit, options.window);
    }
    return open_sqlite_backend(database, options.submit_limit, options.window);
}

std::unique_ptr<ISubmissionStore> open_submission_store(const std::string& database) {
    return open_backend(database).store;
}

}  // namespace quilvane
