#include "server/store/postgres/postgres_submit_limiter.h"

namespace quilvane {

namespace {

// The same key as the store's schema changes: two processes starting together must not
// both create the table.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(727111)";
// Unlogged: a submission's window is written without a flush of the log, so a check costs
// no wait for the disk. A crash of the database (not a clean stop) empties the table, which
// only restarts every client's minute.
constexpr const char* kSchema = R"sql(
CREATE UNLOGGED TABLE IF NOT EXISTS submission_windows (
    client TEXT PRIMARY KEY,
    recent TIMESTAMPTZ[] NOT NULL,
    allowed BOOLEAN NOT NULL
)
)sql";

// Databases set up by earlier releases hold the table logged.
constexpr const char* kLoggedTable = R"sql(
SELECT relpersistence = 'p' FROM pg_class WHERE oid = 'submission_windows'::regclass
)sql";
constexpr const char* kMakeUnlogged = "ALTER TABLE submission_windows SET UNLOGGED";

// ON CONFLICT DO UPDATE locks the client's row and sees its latest committed times, so two
// processes cannot both take the last place in the window. Every SET expression reads the
// row as it was, so `allowed` is decided on the times before this submission.
constexpr const char* kAllow = R"sql(
INSERT INTO submission_windows AS w (client, recent, allowed) VALUES ($1, ARRAY[now()], TRUE)
ON CONFLICT (client) DO UPDATE SET
    allowed = cardinality(ARRAY(SELECT t FROM unnest(w.recent) AS t
                                WHERE t > now() - $3::interval)) < $2::integer,
    recent = CASE
        WHEN cardinality(ARRAY(SELECT t FROM unnest(w.recent) AS t
                               WHERE t > now() - $3::interval)) < $2::integer
        THEN ARRAY(SELECT t FROM unnest(w.recent) AS t WHERE t > now() - $3::interval) || now()
        ELSE ARRAY(SELECT t FROM unnest(w.recent) AS t WHERE t > now() - $3::interval)
    END
RETURNING allowed
)sql";

// Rows of clients with nothing left in the window.
constexpr const char* kSweep = R"sql(
DELETE FROM submission_windows
WHERE NOT EXISTS (SELECT 1 FROM unnest(recent) AS t WHERE t > now() - $1::interval)
)sql";

constexpr unsigned kCallsBetweenSweeps = 1000;

}  // namespace

PostgresSubmitLimiter::PostgresSubmitLimiter(std::shared_ptr<PostgresPool> pool, std::size_t limit,
                                             std::chrono::seconds window)
    : pool_(std::move(pool)), limit_(limit), window_(std::to_string(window.count()) + " seconds") {
    const auto deadline = pool_->set_up_deadline();
    const auto lease = pool_->acquire(deadline);
    lease->execute_script("BEGIN", deadline);
    try {
        lease->query(kSchemaLock, {}, deadline);
        lease->execute_script(kSchema, deadline);
        const auto logged = lease->query(kLoggedTable, {}, deadline);
        if (!logged.empty() && logged.front().at(0) == "t") {
            lease->execute_script(kMakeUnlogged, deadline);
        }
        lease->execute_script("COMMIT", deadline);
    } catch (...) {
        if (lease->can_roll_back()) {
            try {
                lease->execute_script("ROLLBACK", deadline);
            } catch (const StoreError&) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}

bool PostgresSubmitLimiter::allow(const std::string& client, Clock::time_point, Deadline deadline) {
    if (limit_ == 0) {
        return true;
    }
    const auto lease = pool_->acquire(deadline);
    if (++calls_since_sweep_ >= kCallsBetweenSweeps) {
        calls_since_sweep_ = 0;
        lease->query(kSweep, {window_}, deadline);
    }
    const auto rows = lease->query(kAllow, {client, std::to_string(limit_), window_}, deadline);
    if (rows.size() != 1 || !rows.front().at(0)) {
        throw StoreError("cannot check the limit: no answer row");
    }
    return *rows.front().at(0) == "t";
}

}  // namespace quilvane
