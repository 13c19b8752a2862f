/*
 * Picks the storage backend from the form of the database string: a PostgreSQL URI opens
 * PostgresStore, and anything else is passed to SqliteStore as it stands.
 */
#include "server/submission_store.h"

#include "server/postgres_store.h"
#include "server/sqlite_store.h"

namespace quilvane {

bool is_postgres_uri(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<ISubmissionStore> open_submission_store(const std::string& database) {
    if (is_postgres_uri(database)) {
        return std::make_unique<PostgresStore>(database);
    }
    return std::make_unique<SqliteStore>(database);
}

}  // namespace quilvane
