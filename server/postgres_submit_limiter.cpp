#include "server/postgres_submit_limiter.h"

#include <libpq-fe.h>

#include "server/submission_store.h"

namespace quilvane {

namespace {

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

PostgresSubmitLimiter::PostgresSubmitLimiter(std::string connection_uri, std::size_t limit,
                                             std::chrono::seconds window)
    : limit_(limit),
      window_(std::to_string(window.count()) + " seconds"),
      connection_(std::move(connection_uri)) {}

bool PostgresSubmitLimiter::allow(const std::string& client, Clock::time_point) {
    if (limit_ == 0) {
        return true;
    }
    const std::lock_guard lock(mutex_);
    if (++calls_since_sweep_ >= kCallsBetweenSweeps) {
        calls_since_sweep_ = 0;
        connection_.execute(kSweep, {window_}, PGRES_COMMAND_OK, "cannot sweep the limits");
    }
    const auto result = connection_.execute(kAllow, {client, std::to_string(limit_), window_},
                                            PGRES_TUPLES_OK, "cannot check the limit");
    if (PQntuples(result.get()) != 1) {
        throw StoreError("cannot check the limit: no answer row");
    }
    return std::string_view(PQgetvalue(result.get(), 0, 0)) == "t";
}

}  // namespace quilvane
