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

void PostgresStore::ConnectionCloser::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

void PostgresStore::ResultClearer::operator()(pg_result* result) const {
    PQclear(result);
}

PostgresStore::PostgresStore(std::string connection_uri)
    : connection_uri_(std::move(connection_uri)) {
    const std::lock_guard lock(mutex_);
    ensure_connected();
    execute("SELECT pg_advisory_lock($1)", {kSchemaLockKey}, PGRES_TUPLES_OK,
            "cannot lock the schema");
    try {
        if (Result result(PQexec(connection_.get(), kSchema));
            PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            fail("cannot set up the database");
        }
    } catch (...) {
        PQclear(PQexec(connection_.get(), "SELECT pg_advisory_unlock_all()"));
        throw;
    }
    execute("SELECT pg_advisory_unlock($1)", {kSchemaLockKey}, PGRES_TUPLES_OK,
            "cannot unlock the schema");
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::fail(const char* what) {
    // The message of libpq names the server and the problem, never the password.
    std::string detail = connection_ ? PQerrorMessage(connection_.get()) : "out of memory";
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
        detail.pop_back();
    }
    throw StoreError(std::string(what) + ": " + detail);
}

void PostgresStore::ensure_connected() {
    if (connection_ && PQstatus(connection_.get()) == CONNECTION_OK) {
        return;
    }
    if (connection_) {
        PQreset(connection_.get());
    } else {
        connection_.reset(PQconnectdb(connection_uri_.c_str()));
    }
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
        fail("cannot connect to PostgreSQL");
    }
}

PostgresStore::Result PostgresStore::execute(const char* sql,
                                             const std::vector<std::string>& parameters,
                                             int expected, const char* what) {
    ensure_connected();
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::string& parameter : parameters) {
        values.push_back(parameter.c_str());
    }
    Result result(PQexecParams(connection_.get(), sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != expected) {
        fail(what);
    }
    return result;
}

void PostgresStore::add(const Submission& submission) {
    const std::lock_guard lock(mutex_);
    execute(kAddSubmission,
            {submission.cpu_name, std::string(ranking_type_text(submission.type)),
             std::to_string(submission.score), std::to_string(submission.threads)},
            PGRES_COMMAND_OK, "cannot store the submission");
}

std::vector<RankingRow> PostgresStore::ranking(RankingType type, std::size_t limit) {
    const std::lock_guard lock(mutex_);
    const Result result =
        execute(kSelectRanking, {std::string(ranking_type_text(type)), std::to_string(limit)},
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
    const Result result = execute("SELECT revision FROM ranking_revision", {}, PGRES_TUPLES_OK,
                                  "cannot read the revision");
    if (PQntuples(result.get()) != 1) {
        throw StoreError("cannot read the revision: the revision row is missing");
    }
    return static_cast<std::uint64_t>(to_int64(PQgetvalue(result.get(), 0, 0)));
}

}  // namespace quilvane
