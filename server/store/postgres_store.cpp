#include "server/store/postgres_store.h"

#include <charconv>
#include <chrono>

namespace quilvane {

namespace {

// Serialises schema changes between processes that start at the same moment.
constexpr const char* kSchemaLockKey = "727111";

// Submissions hold the results lock shared and the operator's actions exclusively, which
// rebuild the totals every submission adds to. Among submissions only those that read what
// another writes wait for each other: the same processor name (its first network, its
// established figure), and, for a name the database does not know yet, the same network
// (its new names of the day). Keys: 727112 the results, 727113 a name, 727114 a network.
constexpr const char* kSubmissionLocks = R"sql(
SELECT pg_advisory_xact_lock_shared(727112), pg_advisory_xact_lock(727113, hashtext($1)),
       CASE WHEN $3::boolean
                 AND NOT EXISTS (SELECT 1 FROM processor_names WHERE cpu_name = $1)
                 AND NOT EXISTS (SELECT 1 FROM approved_names WHERE cpu_name = $1)
            THEN pg_advisory_xact_lock(727114, hashtext($2)) END
)sql";
constexpr const char* kOperatorLock = "SELECT pg_advisory_xact_lock(727112)";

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
)sql";

// No revision to bump: the change token is the database's own snapshot (see change_token),
// so that concurrent commits do not queue on one row.
constexpr SqlDialect kPostgres{
    "DOUBLE PRECISION", "BIGSERIAL PRIMARY KEY",
    R"sql(to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'))sql", nullptr,
    nullptr};

// A leased connection as an ISqlSession: every parameter travels as text.
class PostgresSession : public ISqlSession {
  public:
    PostgresSession(PostgresConnection& connection, PostgresConnection::Clock::time_point deadline)
        : connection_(connection), deadline_(deadline) {}

    std::vector<SqlRow> query(const char* sql, const std::vector<SqlValue>& parameters) override {
        std::vector<std::optional<std::string>> texts;
        texts.reserve(parameters.size());
        for (const SqlValue& value : parameters) {
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                texts.emplace_back(std::to_string(*integer));
            } else if (const auto* real = std::get_if<double>(&value)) {
                char buffer[32];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, *real).ptr;
                texts.emplace_back(std::string(buffer, end));
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                texts.emplace_back(*text);
            } else {
                texts.emplace_back(std::nullopt);
            }
        }
        return connection_.query(sql, texts, deadline_);
    }
    using ISqlSession::query;

  private:
    PostgresConnection& connection_;
    PostgresConnection::Clock::time_point deadline_;
};

// FNV-1a: a snapshot's text as a number.
std::uint64_t text_hash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

// Ends a failed transaction. The first failure is the one to report: when the rollback
// fails too, the connection broke and the transaction ended with it (the pool drops it).
void roll_back_after_failure(PostgresConnection& connection,
                             PostgresConnection::Clock::time_point deadline) {
    if (!connection.can_roll_back()) {
        return;
    }
    try {
        connection.execute_script("ROLLBACK", deadline);
    } catch (const StoreError&) {
    }
}

}  // namespace

PostgresStore::PostgresStore(std::shared_ptr<PostgresPool> pool) : pool_(std::move(pool)) {
    const auto deadline = pool_->deadline();
    const auto lease = pool_->acquire(deadline);
    PostgresConnection& connection = *lease;
    connection.execute_script("BEGIN", deadline);
    try {
        connection.query("SELECT pg_advisory_xact_lock($1)", {kSchemaLockKey}, deadline);
        connection.execute_script(kBaseSchema, deadline);
        PostgresSession session(connection, deadline);
        migrate_schema(session, kPostgres);
        connection.execute_script("COMMIT", deadline);
    } catch (...) {
        roll_back_after_failure(connection, deadline);
        throw;
    }
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::read(const SessionWork& work) {
    const auto deadline = pool_->deadline();
    const auto lease = pool_->acquire(deadline);
    PostgresSession session(*lease, deadline);
    work(session, kPostgres);
}

void PostgresStore::transact(const char* lock_sql,
                             const std::vector<std::optional<std::string>>& lock_keys,
                             const SessionWork& work) {
    const auto deadline = pool_->deadline();
    const auto lease = pool_->acquire(deadline);
    PostgresConnection& connection = *lease;
    connection.execute_script("BEGIN", deadline);
    const auto begun = PostgresConnection::Clock::now();
    try {
        connection.query(lock_sql, lock_keys, deadline);
        PostgresSession session(connection, deadline);
        work(session, kPostgres);
        connection.commit_in_time(begun, deadline);
    } catch (...) {
        // After a time-out the statement may still run: the pool cancels it and closes the
        // connection, which rolls the transaction back.
        roll_back_after_failure(connection, deadline);
        throw;
    }
}

void PostgresStore::write(const SessionWork& work) {
    transact(kOperatorLock, {}, work);
}

AddOutcome PostgresStore::add(const Submission& submission, const std::string& network,
                              const SubmitPolicy& policy) {
    const std::string cutoff = utc_text(std::chrono::system_clock::now() - std::chrono::hours(24));
    AddOutcome outcome;
    transact(
        kSubmissionLocks,
        {submission.cpu_name, network, policy.new_names_per_network_per_day > 0 ? "true" : "false"},
        [&](ISqlSession& session, const SqlDialect& dialect) {
            outcome = add_result(session, dialect, submission, network, policy, cutoff);
        });
    return outcome;
}

std::uint64_t PostgresStore::change_token() {
    const auto deadline = pool_->deadline();
    std::unique_lock lock(token_mutex_);
    const std::uint64_t needed = rounds_started_ + 1;
    while (rounds_done_ < needed) {
        if (token_round_out_) {
            if (!token_read_.wait_until(lock, deadline, [&] { return !token_round_out_; })) {
                throw DatabaseTimeout("no answer from PostgreSQL within the deadline");
            }
            continue;
        }
        token_round_out_ = true;
        const std::uint64_t round = ++rounds_started_;
        lock.unlock();
        std::optional<std::uint64_t> token;
        std::string failure;
        try {
            token = read_change_token();
        } catch (const StoreError& error) {
            failure = error.what();
        }
        lock.lock();
        token_round_out_ = false;
        rounds_done_ = round;
        last_token_ = token.value_or(0);
        last_failure_ = token ? std::nullopt : std::optional(failure);
        token_read_.notify_all();
    }
    if (last_failure_) {
        throw StoreError(*last_failure_);
    }
    return last_token_;
}

std::uint64_t PostgresStore::read_change_token() {
    // Two equal snapshots see the same committed transactions, so the ranking read under one
    // is still right under the other; any commit in the cluster changes it. Unlike a counter
    // bumped by every writer, it costs the commits nothing.
    const auto deadline = pool_->deadline();
    const auto lease = pool_->acquire(deadline);
    const auto rows = lease->query("SELECT pg_current_snapshot()::text", {}, deadline);
    if (rows.size() != 1 || !rows.front().at(0)) {
        throw StoreError("cannot read the database's snapshot");
    }
    return text_hash(*rows.front().at(0));
}

}  // namespace quilvane
