/*
 * Keeps results in PostgreSQL over one connection, which mutex_ guards for a whole unit of work.
 * The constructor creates and migrates the tables under an advisory lock, before any other call
 * can use them. After that, read hands its work a plain session, while write wraps it in a
 * transaction that also holds a lock shared by all processes. add goes through write, and
 * change_token reads the revision number by which callers notice a commit.
 */
#include "server/postgres_store.h"

#include <libpq-fe.h>

#include <charconv>
#include <chrono>

namespace quilvane {

namespace {

// Serialises schema changes between processes that start at the same moment.
constexpr const char* kSchemaLockKey = "727111";
// Serialises submissions between processes, so that the checks of one see the ones before.
constexpr const char* kWriteLockKey = "727112";

// The first release's tables; migrate_schema brings them up to date.
constexpr const char* kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS submissions (
    id BIGSERIAL PRIMARY KEY,
    cpu_name TEXT NOT NULL,
    type TEXT NOT NULL,
    score INTEGER NOT NULL,
    threads INTEGER NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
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

// T and Z are quoted so that to_char prints them as letters, and the conversion to UTC makes the Z
// true whatever the session's time zone. The UPDATE raises the number that change_token returns.
constexpr SqlDialect kPostgres{
    "DOUBLE PRECISION", "BIGSERIAL PRIMARY KEY",
    R"sql(to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'))sql",
    "UPDATE ranking_revision SET revision = revision + 1", nullptr};

// Text that does not start with a number gives 0, and parsing stops at the first other character:
// "12x" gives 12.
std::int64_t to_int64(const char* text) {
    std::int64_t value = 0;
    const std::string_view view(text);
    std::from_chars(view.data(), view.data() + view.size(), value);
    return value;
}

// PostgresConnection as an ISqlSession: every parameter travels as text.
class PostgresSession : public ISqlSession {
  public:
    explicit PostgresSession(PostgresConnection& connection) : connection_(connection) {}

    std::vector<SqlRow> query(const char* sql, const std::vector<SqlValue>& parameters) override {
        std::vector<std::optional<std::string>> texts;
        texts.reserve(parameters.size());
        for (const SqlValue& value : parameters) {
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                texts.emplace_back(std::to_string(*integer));
            } else if (const auto* real = std::get_if<double>(&value)) {
                // The shortest form that reads back as the same double takes at most 24
                // characters, so 32 are enough. to_chars writes no terminator, hence the string is
                // built up to end.
                char buffer[32];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, *real).ptr;
                texts.emplace_back(std::string(buffer, end));
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                texts.emplace_back(*text);
            } else {
                // A value that holds none of the three types is sent as NULL.
                texts.emplace_back(std::nullopt);
            }
        }
        return connection_.query(sql, texts);
    }
    using ISqlSession::query;

  private:
    PostgresConnection& connection_;
};

}  // namespace

PostgresStore::PostgresStore(std::string connection_uri) : connection_(std::move(connection_uri)) {
    const std::lock_guard lock(mutex_);
    // A session lock rather than a transaction lock, because it has to span both the base script
    // and the migration's own transaction.
    connection_.execute("SELECT pg_advisory_lock($1)", {kSchemaLockKey}, PGRES_TUPLES_OK,
                        "cannot lock the schema");
    try {
        // Runs before BEGIN and so is committed on its own: a migration that rolls back leaves
        // these tables in place. Running it again on an existing database changes nothing.
        connection_.execute_script(kBaseSchema, "cannot set up the database");
        PostgresSession session(connection_);
        connection_.execute_script("BEGIN", "cannot start a transaction");
        try {
            migrate_schema(session, kPostgres);
            connection_.execute_script("COMMIT", "cannot update the schema");
        } catch (...) {
            connection_.execute_script("ROLLBACK", "cannot roll back");
            throw;
        }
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

// The mutex is held while work runs and is not recursive, so work must use the session it is given
// and never call back into this store. There is no transaction here: two queries in one work may
// see different commits.
void PostgresStore::read(const SessionWork& work) {
    const std::lock_guard lock(mutex_);
    PostgresSession session(connection_);
    work(session, kPostgres);
}

void PostgresStore::write(const SessionWork& work) {
    const std::lock_guard lock(mutex_);
    PostgresSession session(connection_);
    connection_.execute_script("BEGIN", "cannot start a transaction");
    try {
        // Taken before work reads anything, so its checks see what the previous writer committed.
        // COMMIT or ROLLBACK releases it, which is why no unlock follows.
        connection_.execute("SELECT pg_advisory_xact_lock($1)", {kWriteLockKey}, PGRES_TUPLES_OK,
                            "cannot lock the results");
        work(session, kPostgres);
        connection_.execute_script("COMMIT", "cannot commit");
    } catch (...) {
        try {
            connection_.execute_script("ROLLBACK", "cannot roll back");
        } catch (const StoreError&) {
            // The connection broke: the transaction ended with it.
        }
        throw;
    }
}

AddOutcome PostgresStore::add(const Submission& submission, const std::string& network,
                              const SubmitPolicy& policy) {
    // The moment 24 hours ago by this process's clock, fixed before any wait for the mutex or the
    // write lock.
    const std::string cutoff = utc_text(std::chrono::system_clock::now() - std::chrono::hours(24));
    AddOutcome outcome;
    write([&](ISqlSession& session, const SqlDialect& dialect) {
        outcome = add_result(session, dialect, submission, network, policy, cutoff);
    });
    // Reached only after COMMIT has succeeded; when write throws, the caller gets no outcome.
    return outcome;
}

// Another process's change shows here only once its transaction commits, because the revision is
// raised by an ordinary UPDATE. The call waits while a read or write of this store is running.
std::uint64_t PostgresStore::change_token() {
    const std::lock_guard lock(mutex_);
    const auto result = connection_.execute("SELECT revision FROM ranking_revision", {},
                                            PGRES_TUPLES_OK, "cannot read the revision");
    // The table's CHECK on its primary key allows one row at most, so any other count means that
    // the row is gone.
    if (PQntuples(result.get()) != 1) {
        throw StoreError("cannot read the revision: the revision row is missing");
    }
    return static_cast<std::uint64_t>(to_int64(PQgetvalue(result.get(), 0, 0)));
}

}  // namespace quilvane
