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

SqliteStore::SqliteStore(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        fail("cannot open SQLite database " + path);
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), 5000);
    // Full sync in WAL mode makes every commit durable before the caller acknowledges it.
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=FULL");
    execute(kSchema);
    insert_submission_ =
        prepare("INSERT INTO submissions (cpu_name, type, score, threads) VALUES (?1, ?2, ?3, ?4)");
    add_to_totals_ = prepare(
        "INSERT INTO ranking_totals (type, cpu, total_score, runs) VALUES (?1, ?2, ?3, 1) "
        "ON CONFLICT (type, cpu) DO UPDATE SET total_score = total_score + excluded.total_score, "
        "runs = runs + 1");
    select_ranking_ = prepare(
        "SELECT cpu, total_score / runs AS avg_score, runs FROM ranking_totals WHERE type = ?1 "
        "ORDER BY avg_score DESC, cpu ASC LIMIT ?2");
    read_data_version_ = prepare("PRAGMA data_version");
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::fail(const std::string& what) {
    throw StoreError(what + ": " + (db_ ? sqlite3_errmsg(db_.get()) : "out of memory"));
}

SqliteStore::Statement SqliteStore::prepare(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
        SQLITE_OK) {
        fail("cannot prepare statement");
    }
    return Statement(raw);
}

void SqliteStore::execute(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("cannot set up the database");
    }
}

void SqliteStore::add(const Submission& submission) {
    const std::string_view type = ranking_type_text(submission.type);
    const std::lock_guard lock(mutex_);
    if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("cannot start a transaction");
    }
    bool written = false;
    {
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
        written = sqlite3_step(insert_submission_.get()) == SQLITE_DONE &&
                  sqlite3_step(add_to_totals_.get()) == SQLITE_DONE;
    }
    if (!written || sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db_.get());
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreError("cannot store the submission: " + message);
    }
    ++own_commits_;
}

std::vector<RankingRow> SqliteStore::ranking(RankingType type, std::size_t limit) {
    const std::string_view type_text = ranking_type_text(type);
    const std::lock_guard lock(mutex_);
    sqlite3_stmt* statement = select_ranking_.get();
    StatementUse use(statement);
    sqlite3_bind_text(statement, 1, type_text.data(), static_cast<int>(type_text.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(limit));
    std::vector<RankingRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const int bytes = sqlite3_column_bytes(statement, 0);
        rows.push_back({std::string(text ? text : "", static_cast<std::size_t>(bytes)),
                        sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2)});
    }
    if (rc != SQLITE_DONE) {
        fail("cannot read the ranking");
    }
    return rows;
}

std::uint64_t SqliteStore::change_token() {
    const std::lock_guard lock(mutex_);
    // data_version moves only with commits of other connections; own commits are counted here.
    sqlite3_stmt* statement = read_data_version_.get();
    StatementUse use(statement);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        fail("cannot read the data version");
    }
    const auto others = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
    return own_commits_ + others;
}

}  // namespace quilvane
