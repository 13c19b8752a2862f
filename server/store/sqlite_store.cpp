#include "server/store/sqlite_store.h"

#include <algorithm>
#include <chrono>

#include "server/store/machine_id_key.h"

namespace quilvane {

namespace {

// The first release's table; migrate_schema brings it up to date.
constexpr const char* kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS submissions (
    id INTEGER PRIMARY KEY,
    cpu_name TEXT NOT NULL,
    type TEXT NOT NULL,
    score INTEGER NOT NULL,
    threads INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
)sql";

// RETURNING makes SQLite buffer the rows it returns; the connection's last rowid is free.
constexpr SqlDialect kSqlite{"REAL", "INTEGER PRIMARY KEY", "created_at", nullptr,
                             "SELECT last_insert_rowid()"};

std::string day_ago() {
    return utc_text(std::chrono::system_clock::now() - std::chrono::hours(24));
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) : writer_(path) {
    // Full sync in WAL mode makes every commit durable before the caller acknowledges it.
    writer_.execute("PRAGMA journal_mode=WAL", "cannot set up the database");
    writer_.execute("PRAGMA synchronous=FULL", "cannot set up the database");
    // Before the migration, whose own transaction would fail on such a file less clearly.
    require_writable(path);
    // A migration takes what it takes: no deadline.
    write(Deadline::max(), [](ISqlSession& session, const SqlDialect& dialect) {
        session.query(kBaseSchema);
        migrate_schema(session, dialect);
    });
    reader_.emplace(path);
    // Beside the database, readable by its owner alone: whoever may read the database sees the
    // raw machine ids anyway.
    machine_id_key_ = load_or_create_key_file(path + ".key");
}

SqliteStore::~SqliteStore() = default;

std::unique_lock<std::timed_mutex> SqliteStore::lock_writer(Deadline deadline) {
    std::unique_lock lock(writer_mutex_, deadline);
    if (!lock.owns_lock()) {
        throw DatabaseTimeout("the SQLite writer did not come free within the deadline");
    }
    return lock;
}

void SqliteStore::write(Deadline deadline, const SessionWork& work) {
    const auto lock = lock_writer(deadline);
    // An operator's action or a migration may change any processor's facts; the work reads
    // none of them, and the next batch reads them again.
    facts_.clear();
    transaction(deadline, work);
}

void SqliteStore::transaction(Deadline deadline, const SessionWork& work) {
    {
        const SqliteSession::DeadlineScope bounded(writer_, deadline);
        writer_.execute("BEGIN IMMEDIATE", "cannot start a transaction");
        try {
            work(writer_, kSqlite);
            if (deadline != Deadline::max() && std::chrono::steady_clock::now() >= deadline) {
                throw DatabaseTimeout("not committed: past the deadline");
            }
        } catch (...) {
            writer_.try_execute("ROLLBACK");
            throw;
        }
    }
    // Unbounded: a commit begun is not cut short, so that its outcome is the one reported.
    if (!writer_.try_execute("COMMIT")) {
        const std::string message = writer_.last_error();
        writer_.try_execute("ROLLBACK");
        throw StoreError("cannot commit: " + message);
    }
}

// SQLite opens a file it may not write (another owner, an immutable file, a newer file
// format) read-only without a word; every submission would then fail. A write transaction
// begun and rolled back proves the file writable, -wal and -shm files included.
void SqliteStore::require_writable(const std::string& path) {
    std::string cause;
    if (writer_.opened_read_only()) {
        cause = "it opened read-only";
    } else if (!writer_.try_execute("BEGIN IMMEDIATE")) {
        cause = writer_.last_error();
    } else {
        writer_.try_execute("ROLLBACK");
        return;
    }
    throw StoreError("SQLite database " + path +
                     " cannot be written (check the owner and permissions of the file, of its "
                     "-wal and -shm files and of its folder): " +
                     cause);
}

void SqliteStore::read(Deadline deadline, const SessionWork& work) {
    const std::unique_lock lock(reader_mutex_, deadline);
    if (!lock.owns_lock()) {
        throw DatabaseTimeout("the SQLite reader did not come free within the deadline");
    }
    const SqliteSession::DeadlineScope bounded(*reader_, deadline);
    work(*reader_, kSqlite);
}

AddOutcome SqliteStore::add(const Submission& submission, const std::string& network,
                            const SubmitPolicy& policy, Deadline deadline) {
    SubmissionBatches::Pending mine{submission, network, policy, deadline};
    try {
        return batches_.add(mine,
                            [this](const SubmissionBatches::Batch& batch) { commit_batch(batch); });
    } catch (const DatabaseTimeout& error) {
        throw DatabaseTimeout(std::string("cannot store the submission: ") + error.what());
    } catch (const StoreError& error) {
        throw StoreError(std::string("cannot store the submission: ") + error.what());
    }
}

void SqliteStore::commit_batch(const SubmissionBatches::Batch& batch) {
    // One commit, so one flush of the log, for the whole batch; the checks run inside it, so
    // each sees the results queued before it.
    const std::string cutoff = day_ago();
    // A batch answers no later than the first of its requests must.
    Deadline deadline = Deadline::max();
    for (const SubmissionBatches::Pending* pending : batch) {
        deadline = std::min(deadline, pending->deadline);
    }
    const auto lock = lock_writer(deadline);
    try {
        transaction(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
            forget_facts_if_others_wrote();
            for (SubmissionBatches::Pending* pending : batch) {
                pending->outcome = add_result(session, dialect, facts_, pending->submission,
                                              pending->network, pending->policy, cutoff);
            }
        });
    } catch (...) {
        // The facts may hold results that were rolled back.
        facts_.clear();
        throw;
    }
}

void SqliteStore::forget_facts_if_others_wrote() {
    // The writer's own commits leave its data version as it is: a change means that another
    // connection (an operator's command, another program) has committed since.
    const auto rows = writer_.query("PRAGMA data_version", {});
    if (rows.empty()) {
        throw StoreError("cannot read the data version");
    }
    const std::int64_t version = cell_integer(rows.front(), 0);
    if (version != facts_data_version_) {
        facts_.clear();
        facts_data_version_ = version;
    }
}

std::uint64_t SqliteStore::change_token(Deadline deadline) {
    // data_version moves with every commit of any other connection, the writer of this store
    // included, since the reader is a connection of its own.
    std::uint64_t token = 0;
    read(deadline, [&](ISqlSession& session, const SqlDialect&) {
        const auto rows = session.query("PRAGMA data_version");
        if (rows.empty()) {
            throw StoreError("cannot read the data version");
        }
        token = static_cast<std::uint64_t>(cell_integer(rows.front(), 0));
    });
    return token;
}

}  // namespace quilvane
