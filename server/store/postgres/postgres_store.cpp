#include "server/store/postgres/postgres_store.h"

#include "server/store/machine_id_key.h"

#include <charconv>
#include <chrono>
#include <map>
#include <set>
#include <tuple>

#include "server/results/name_characters.h"

namespace quilvane {

namespace {

// Serialises schema changes between processes that start at the same moment.
constexpr const char* kSchemaLockKey = "727111";

// Submissions hold the results lock shared and the operator's actions exclusively, which
// rebuild the totals every submission adds to. Among submissions only those that read what
// another writes wait for each other: the same processor name (its first network, its
// established figure), and, for a name the database does not know yet, the same network
// (its new names of the day). Keys: 727112 the results, 727113 a name, 727114 a network.
constexpr const char* kBeginSubmissions = "BEGIN; SELECT pg_advisory_xact_lock_shared(727112)";
constexpr const char* kBeginOperatorAction = "BEGIN; SELECT pg_advisory_xact_lock(727112)";
// A batch takes its names' and networks' locks in one order (names, then networks, each by
// key), as every process does, so that two batches sharing names never wait for each other
// in a circle. $1 holds the keys of the batch's names; $2 the network of each where new names are
// limited, NULL where they are not.
constexpr const char* kBatchLocks = R"sql(
SELECT count(pg_advisory_xact_lock(class, key)) FROM (
    SELECT 727113 AS class, hashtext(name) AS key FROM unnest($1::text[]) AS name
    UNION
    SELECT 727114, hashtext(pair.network)
    FROM unnest($1::text[], $2::text[]) AS pair(name, network)
    WHERE pair.network IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM processor_keys WHERE cpu_key = pair.name)
      AND NOT EXISTS (SELECT 1 FROM approved_keys WHERE cpu_key = pair.name)
    ORDER BY class, key) AS keys
)sql";

// What the checks of a batch read about its processors, in two statements for the batch
// instead of two for each submission. $1 holds the batch's names.
constexpr const char* kBatchNames = R"sql(
SELECT name, EXISTS (SELECT 1 FROM approved_keys WHERE cpu_key = name)::integer,
       EXISTS (SELECT 1 FROM processor_keys WHERE cpu_key = name)::integer
FROM unnest($1::text[]) AS name
)sql";
constexpr const char* kBatchTotals = R"sql(
SELECT type, score_version, cpu, network, total_score, runs FROM network_totals
WHERE cpu = ANY ($1::text[])
)sql";

// Batches committed side by side: one that waits inside the database (for a name another
// transaction is adding) holds up only those that came with it, and the next batch fills while
// one is out. More would only make each batch smaller.
constexpr std::size_t kConcurrentBatches = 2;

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

// A text[] parameter: every element quoted, so that no name can end the list or add one.
std::string text_array(const std::vector<const std::string*>& elements) {
    std::string literal = "{";
    for (const std::string* element : elements) {
        if (literal.size() > 1) {
            literal += ',';
        }
        if (element == nullptr) {
            literal += "NULL";
            continue;
        }
        literal += '"';
        for (const char c : *element) {
            if (c == '"' || c == '\\') {
                literal += '\\';
            }
            literal += c;
        }
        literal += '"';
    }
    literal += '}';
    return literal;
}

// Reads the facts of the batch's processors into facts; run after the batch's locks, which
// keep them as read until the commit.
void load_facts(ISqlSession& session, const std::vector<std::string>& keys,
                const SubmissionBatches::Batch& batch, ProcessorFacts& facts) {
    std::set<std::string> names;
    std::set<std::tuple<RankingType, int, std::string>> rankings;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Submission& submission = batch[i]->submission;
        names.insert(keys[i]);
        rankings.emplace(submission.type, submission.score_version, keys[i]);
        // A multi-core result is bounded by its processor's single-core figure.
        rankings.emplace(RankingType::single, submission.score_version, keys[i]);
    }
    std::vector<const std::string*> listed;
    for (const std::string& name : names) {
        listed.push_back(&name);
    }
    const std::string names_array = text_array(listed);
    for (const SqlRow& row : session.query(kBatchNames, {names_array})) {
        const bool approved = cell_integer(row, 1) > 0;
        facts.set_name(cell_text(row, 0), {approved || cell_integer(row, 2) > 0, approved});
    }
    std::map<std::tuple<RankingType, int, std::string>, std::vector<NetworkTotal>> totals;
    for (const SqlRow& row : session.query(kBatchTotals, {names_array})) {
        const auto type = parse_ranking_type(cell_text(row, 0));
        if (!type) {
            continue;  // a ranking this program does not know: no submission of it to check
        }
        const auto ranking =
            std::make_tuple(*type, static_cast<int>(cell_integer(row, 1)), cell_text(row, 2));
        if (rankings.contains(ranking)) {
            totals[ranking].push_back(
                {cell_text(row, 2), cell_text(row, 3), cell_integer(row, 4), cell_integer(row, 5)});
        }
    }
    for (const auto& ranking : rankings) {
        const auto& [type, score_version, cpu] = ranking;
        auto found = totals.find(ranking);
        facts.set_totals(
            type, score_version, cpu,
            found == totals.end() ? std::vector<NetworkTotal>{} : std::move(found->second));
    }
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

PostgresStore::PostgresStore(std::shared_ptr<PostgresPool> pool)
    : pool_(std::move(pool)), batches_(kConcurrentBatches) {
    const auto deadline = pool_->set_up_deadline();
    const auto lease = pool_->acquire(deadline);
    PostgresConnection& connection = *lease;
    connection.execute_script("BEGIN", deadline);
    try {
        connection.query("SELECT pg_advisory_xact_lock($1)", {kSchemaLockKey}, deadline);
        connection.execute_script(kBaseSchema, deadline);
        PostgresSession session(connection, deadline);
        migrate_schema(session, kPostgres);
        // In the database, so that every process sharing it, on any host, shows the same
        // public machine ids.
        machine_id_key_ = load_or_create_key_row(session);
        connection.execute_script("COMMIT", deadline);
    } catch (...) {
        roll_back_after_failure(connection, deadline);
        throw;
    }
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::read(Deadline deadline, const SessionWork& work) {
    const auto lease = pool_->acquire(deadline);
    PostgresSession session(*lease, deadline);
    work(session, kPostgres);
}

void PostgresStore::transact(const char* begin_script, const char* lock_sql,
                             const std::vector<std::optional<std::string>>& lock_keys,
                             PostgresConnection::Clock::time_point deadline,
                             const SessionWork& work) {
    const auto lease = pool_->acquire(deadline);
    PostgresConnection& connection = *lease;
    try {
        connection.execute_script(begin_script, deadline);
        // After the server's answer, so that the server's transaction began no later.
        const auto begun = PostgresConnection::Clock::now();
        if (lock_sql != nullptr) {
            connection.query(lock_sql, lock_keys, deadline);
        }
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

void PostgresStore::write(Deadline deadline, const SessionWork& work) {
    transact(kBeginOperatorAction, nullptr, {}, deadline, work);
}

AddOutcome PostgresStore::add(const Submission& submission, const std::string& network,
                              const SubmitPolicy& policy, Deadline deadline) {
    SubmissionBatches::Pending mine{submission, network, policy, deadline};
    return batches_.add(mine,
                        [this](const SubmissionBatches::Batch& batch) { commit_batch(batch); });
}

void PostgresStore::commit_batch(const SubmissionBatches::Batch& batch) {
    // A batch answers no later than the first of its requests must.
    auto deadline = PostgresConnection::Clock::time_point::max();
    std::vector<std::string> keys;
    keys.reserve(batch.size());
    std::vector<const std::string*> names;
    std::vector<const std::string*> limited_networks;
    for (const SubmissionBatches::Pending* pending : batch) {
        keys.push_back(processor_name_key(pending->submission.cpu_name));
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const SubmissionBatches::Pending* pending = batch[i];
        deadline = std::min(deadline, pending->deadline);
        names.push_back(&keys[i]);
        limited_networks.push_back(
            pending->policy.new_names_per_network_per_day > 0 ? &pending->network : nullptr);
    }
    const std::string cutoff = utc_text(std::chrono::system_clock::now() - std::chrono::hours(24));
    transact(kBeginSubmissions, kBatchLocks, {text_array(names), text_array(limited_networks)},
             deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
                 // Read afresh for every batch: other processes write to the same database.
                 ProcessorFacts facts;
                 load_facts(session, keys, batch, facts);
                 for (SubmissionBatches::Pending* pending : batch) {
                     pending->outcome = add_result(session, dialect, facts, pending->submission,
                                                   pending->network, pending->policy, cutoff);
                 }
             });
}

std::uint64_t PostgresStore::change_token(Deadline deadline) {
    // A caller out of time starts no round, which would fail the others waiting for it.
    if (PostgresConnection::Clock::now() >= deadline) {
        throw DatabaseTimeout("the deadline passed before PostgreSQL was asked");
    }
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
        std::exception_ptr failure;
        try {
            token = read_change_token(deadline);
        } catch (const StoreError&) {
            failure = std::current_exception();
        }
        lock.lock();
        token_round_out_ = false;
        rounds_done_ = round;
        last_token_ = token.value_or(0);
        last_failure_ = failure;
        token_read_.notify_all();
    }
    if (last_failure_) {
        std::rethrow_exception(last_failure_);
    }
    return last_token_;
}

std::uint64_t PostgresStore::read_change_token(Deadline deadline) {
    // Two equal snapshots see the same committed transactions, so the ranking read under one
    // is still right under the other; any commit in the cluster changes it. Unlike a counter
    // bumped by every writer, it costs the commits nothing.
    const auto lease = pool_->acquire(deadline);
    const auto rows = lease->query("SELECT pg_current_snapshot()::text", {}, deadline);
    if (rows.size() != 1 || !rows.front().at(0)) {
        throw StoreError("cannot read the database's snapshot");
    }
    return text_hash(*rows.front().at(0));
}

}  // namespace quilvane
