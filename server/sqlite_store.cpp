/*
 * Stores submissions through one SQLite connection and reads rankings through a second, with
 * statements prepared once and reused. A caller of add queues its submission; one waiting caller
 * then commits the whole queue in a single transaction and hands the outcome to the others. That
 * transaction also adds the score to a running total per type and processor, so a ranking is read
 * from the totals and not summed from the submissions. queue_mutex_ guards the queue and
 * reader_mutex_ the reader, while committing_ reserves the writer for one thread at a time.
 */
#include "server/sqlite_store.h"

#include <sqlite3.h>

namespace quilvane {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS submissions (
    id INTEGER PRIMARY KEY,
    cpu_name TEXT NOT NULL,
    type TEXT NOT NULL,
    score INTEGER NOT NULL,
    threads INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE IF NOT EXISTS ranking_totals (
    type TEXT NOT NULL,
    cpu TEXT NOT NULL,
    total_score INTEGER NOT NULL,
    runs INTEGER NOT NULL,
    PRIMARY KEY (type, cpu)
) WITHOUT ROWID;
)sql";

// Clears a statement's state when the scope ends, whatever way it ends.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    // The texts are bound without a copy (SQLITE_STATIC), so the bindings must go before the
    // caller's strings do. The reset also ends a query that was left part way, which would
    // otherwise keep its read transaction open.
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* statement_;
};

}  // namespace

void SqliteStore::ConnectionCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void SqliteStore::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<sqlite3, SqliteStore::ConnectionCloser> SqliteStore::open_connection(
    const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands back a connection even when opening fails, and it must still be closed.
    // Taking ownership before rc is tested covers the throw as well.
    std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (rc != SQLITE_OK) {
        throw StoreError("cannot open SQLite database " + path + ": " +
                         (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // Wait up to 5 seconds for a lock held by another connection before a call fails as busy.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

SqliteStore::SqliteStore(const std::string& path) : writer_(open_connection(path)) {
    // Full sync in WAL mode makes every commit durable before the caller acknowledges it.
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=FULL");
    // The tables must exist before the statements below are prepared, because SQLite looks up
    // table names when it compiles a statement.
    execute(kSchema);
    require_writable(path);
    insert_submission_ =
        prepare(writer_.get(),
                "INSERT INTO submissions (cpu_name, type, score, threads) VALUES (?1, ?2, ?3, ?4)");
    // The first run of a processor inserts its row and later ones add to it: scores 500 and then
    // 700 leave total_score 1200 and runs 2. excluded stands for the row that could not be
    // inserted, so excluded.total_score is the new score.
    add_to_totals_ = prepare(
        writer_.get(),
        "INSERT INTO ranking_totals (type, cpu, total_score, runs) VALUES (?1, ?2, ?3, 1) "
        "ON CONFLICT (type, cpu) DO UPDATE SET total_score = total_score + excluded.total_score, "
        "runs = runs + 1");
    reader_ = open_connection(path);
    // Both columns are integers, so the average is cut to a whole number: 21 over 2 runs ranks as
    // 10. Processors with equal averages are ordered by name, which keeps their places stable
    // between reads.
    select_ranking_ = prepare(
        reader_.get(),
        "SELECT cpu, total_score / runs AS avg_score, runs FROM ranking_totals WHERE type = ?1 "
        "ORDER BY avg_score DESC, cpu ASC LIMIT ?2");
    read_data_version_ = prepare(reader_.get(), "PRAGMA data_version");
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

SqliteStore::Statement SqliteStore::prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
        fail(db, "cannot prepare statement");
    }
    return Statement(raw);
}

// SQLite opens a file it may not write (another owner, an immutable file, a newer file
// format) read-only without a word; every submission would then fail. A write transaction
// begun and rolled back proves the file writable, -wal and -shm files included.
void SqliteStore::require_writable(const std::string& path) {
    sqlite3* db = writer_.get();
    std::string cause;
    if (sqlite3_db_readonly(db, "main") == 1) {
        cause = "it opened read-only";
    } else if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        cause = sqlite3_errmsg(db);
    } else {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    throw StoreError("SQLite database " + path +
                     " cannot be written (check the owner and permissions of the file, of its "
                     "-wal and -shm files and of its folder): " +
                     cause);
}

void SqliteStore::execute(const char* sql) {
    if (sqlite3_exec(writer_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(writer_.get(), "cannot set up the database");
    }
}

// Returns once the submission is committed and throws StoreError if its batch was not. The queue
// holds a pointer to mine on this stack, so the function must not leave the loop before done is
// set.
void SqliteStore::add(const Submission& submission) {
    PendingWrite mine{&submission, false, std::nullopt};
    std::unique_lock lock(queue_mutex_);
    queue_.push_back(&mine);
    // Whoever finds no commit running commits everything queued so far, its own submission
    // included; the others wait, and their submissions go into the next batch.
    while (!mine.done) {
        if (committing_) {
            batch_done_.wait(lock);
            continue;
        }
        // From here until it is cleared, this flag and not the mutex keeps other threads off the
        // writer connection and its statements.
        committing_ = true;
        std::vector<PendingWrite*> batch;
        batch.swap(queue_);
        // Commit without the lock, so that others can queue meanwhile. If B and C arrive while A
        // commits, both wait; whichever wakes first takes the two together, and the other then
        // finds its own done already set.
        lock.unlock();
        std::optional<std::string> error = commit_batch(batch);
        lock.lock();
        // The pointers are still valid here, as their owners cannot see done and return until the
        // lock is released. A batch succeeds or fails as a whole, so its members share one error.
        for (PendingWrite* pending : batch) {
            pending->done = true;
            pending->error = error;
        }
        committing_ = false;
        // Wakes the callers queued since the swap too, because one of them has to commit the next
        // batch.
        batch_done_.notify_all();
    }
    if (mine.error) {
        throw StoreError("cannot store the submission: " + *mine.error);
    }
}

// Runs inside the transaction that commit_batch opened. A false result makes the caller roll back,
// so a submission is not kept without its share of the totals.
bool SqliteStore::insert(const Submission& submission) {
    const std::string_view type = ranking_type_text(submission.type);
    StatementUse use_insert(insert_submission_.get());
    sqlite3_bind_text(insert_submission_.get(), 1, submission.cpu_name.data(),
                      static_cast<int>(submission.cpu_name.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_submission_.get(), 2, type.data(), static_cast<int>(type.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(insert_submission_.get(), 3, submission.score);
    sqlite3_bind_int(insert_submission_.get(), 4, submission.threads);
    StatementUse use_totals(add_to_totals_.get());
    sqlite3_bind_text(add_to_totals_.get(), 1, type.data(), static_cast<int>(type.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(add_to_totals_.get(), 2, submission.cpu_name.data(),
                      static_cast<int>(submission.cpu_name.size()), SQLITE_STATIC);
    sqlite3_bind_int(add_to_totals_.get(), 3, submission.score);
    return sqlite3_step(insert_submission_.get()) == SQLITE_DONE &&
           sqlite3_step(add_to_totals_.get()) == SQLITE_DONE;
}

std::optional<std::string> SqliteStore::commit_batch(const std::vector<PendingWrite*>& batch) {
    sqlite3* db = writer_.get();
    // IMMEDIATE takes the write lock now, so a lock held elsewhere shows up before anything is
    // inserted.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db));
    }
    bool written = true;
    for (const PendingWrite* pending : batch) {
        if (!insert(*pending->submission)) {
            written = false;
            break;
        }
    }
    // One commit, so one flush of the log, for the whole batch.
    if (!written || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Copy the message first, since the ROLLBACK replaces the connection's last error.
        std::string message = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return message;
    }
    return std::nullopt;
}

std::vector<RankingRow> SqliteStore::ranking(RankingType type, std::size_t limit) {
    const std::string_view type_text = ranking_type_text(type);
    const std::lock_guard lock(reader_mutex_);
    sqlite3_stmt* statement = select_ranking_.get();
    StatementUse use(statement);
    sqlite3_bind_text(statement, 1, type_text.data(), static_cast<int>(type_text.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(limit));
    std::vector<RankingRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // The text belongs to SQLite and lasts until the next step, so it is copied into the row.
        // Its byte length is asked for after the text, once any conversion is done.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const int bytes = sqlite3_column_bytes(statement, 0);
        rows.push_back({std::string(text ? text : "", static_cast<std::size_t>(bytes)),
                        sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2)});
    }
    // The loop also ends on an error; without this test a partly read ranking would pass for a
    // complete one.
    if (rc != SQLITE_DONE) {
        fail(reader_.get(), "cannot read the ranking");
    }
    return rows;
}

std::uint64_t SqliteStore::change_token() {
    const std::lock_guard lock(reader_mutex_);
    // data_version moves with every commit of any other connection, the writer of this store
    // included, since the reader is a connection of its own.
    sqlite3_stmt* statement = read_data_version_.get();
    StatementUse use(statement);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        fail(reader_.get(), "cannot read the data version");
    }
    return static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
}

}  // namespace quilvane
