#include "server/postgres_store.h"

#include <libpq-fe.h>

#include <charconv>

namespace quilvane {

namespace {

// Serialises schema creation between processes that start at the same moment.
constexpr const char* kSchemaLockKey = "727111";

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS submissions (
    id BIGSERIAL PRIMARY KEY,
    cpu_name TEXT NOT NULL,
    type TEXT NOT NULL,
    score INTEGER NOT NULL,
    threads INTEGER NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS ranking_totals (
    type TEXT NOT NULL,
    cpu TEXT NOT NULL,
    total_score BIGINT NOT NULL,
    runs BIGINT NOT NULL,
    PRIMARY KEY (type, cpu)
);
CREATE TABLE IF NOT EXISTS ranking_revision (
    only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),
    revision BIGINT NOT NULL
);
INSERT INTO ranking_revision (only_row, revision) VALUES (TRUE, 0) ON CONFLICT DO NOTHING;
CREATE TABLE IF NOT EXISTS submission_windows (
    client TEXT PRIMARY KEY,
    recent TIMESTAMPTZ[] NOT NULL,
    allowed BOOLEAN NOT NULL
);
)sql";

// One statement, so one implicit transaction: the run, its processor's totals and the
// revision that tells every server process to re-read the ranking.
constexpr const char* kAddSubmission = R"sql(
WITH stored AS (
    INSERT INTO submissions (cpu_name, type, score, threads) VALUES ($1, $2, $3, $4)
), totals AS (
    INSERT INTO ranking_totals (type, cpu, total_score, runs) VALUES ($2, $1, $3, 1)
    ON CONFLICT (type, cpu) DO UPDATE
    SET total_score = ranking_totals.total_score + EXCLUDED.total_score,
        runs = ranking_totals.runs + 1
)
UPDATE ranking_revision SET revision = revision + 1
)sql";

constexpr const char* kSelectRanking = R"sql(
SELECT cpu, total_score / runs AS avg_score, runs FROM ranking_totals WHERE type = $1
ORDER BY avg_score DESC, cpu COLLATE "C" ASC LIMIT $2
)sql";

std::int64_t to_int64(const char* text) {
    std::int64_t value = 0;
    const std::string_view view(text);
    std::from_chars(view.data(), view.data() + view.size(), value);
    return value;
}

}  // namespace

PostgresStore::PostgresStore(std::string connection_uri) : connection_(std::move(connection_uri)) {
    const std::lock_guard lock(mutex_);
    connection_.execute("SELECT pg_advisory_lock($1)", {kSchemaLockKey}, PGRES_TUPLES_OK,
                        "cannot lock the schema");
    try {
        connection_.execute_script(kSchema, "cannot set up the database");
    } catch (...) {
        try {
            connection_.execute("SELECT pg_advisory_unlock_all()", {}, PGRES_TUPLES_OK,
                                "cannot unlock the schema");
        } catch (const StoreError&) {
            // The first failure is the one to report; the lock ends with the session anyway.
        }
        throw;
    }
    connection_.execute("SELECT pg_advisory_unlock($1)", {kSchemaLockKey}, PGRES_TUPLES_OK,
                        "cannot unlock the schema");
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::add(const Submission& submission) {
    const std::lock_guard lock(mutex_);
    connection_.execute(kAddSubmission,
                        {submission.cpu_name, std::string(ranking_type_text(submission.type)),
                         std::to_string(submission.score), std::to_string(submission.threads)},
                        PGRES_COMMAND_OK, "cannot store the submission");
}

std::vector<RankingRow> PostgresStore::ranking(RankingType type, std::size_t limit) {
    const std::lock_guard lock(mutex_);
    const auto result = connection_.execute(
        kSelectRanking, {std::string(ranking_type_text(type)), std::to_string(limit)},
        PGRES_TUPLES_OK, "cannot read the ranking");
    std::vector<RankingRow> rows;
    const int count = PQntuples(result.get());
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back({PQgetvalue(result.get(), i, 0), to_int64(PQgetvalue(result.get(), i, 1)),
                        to_int64(PQgetvalue(result.get(), i, 2))});
    }
    return rows;
}

std::uint64_t PostgresStore::change_token() {
    const std::lock_guard lock(mutex_);
    const auto result = connection_.execute("SELECT revision FROM ranking_revision", {},
                                            PGRES_TUPLES_OK, "cannot read the revision");
    if (PQntuples(result.get()) != 1) {
        throw StoreError("cannot read the revision: the revision row is missing");
    }
    return static_cast<std::uint64_t>(to_int64(PQgetvalue(result.get(), 0, 0)));
}

}  // namespace quilvane
