/*
 * Runs SQL on one SQLite connection and returns its rows as text. query() takes a statement from a
 * cache or prepares it, binds values by parameter number, steps it to the end and resets it on
 * leaving. One deadline, narrowed by DeadlineScope, covers the work: the progress handler reads it
 * while a statement computes, the busy handler while it waits for a lock, and an error raised once
 * it has passed is reported as DatabaseTimeout.
 */
#include "server/store/sqlite_session.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <thread>

#include "server/store/submission_store.h"

namespace quilvane {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Virtual machine steps between two looks at the clock: a few microseconds of work.
constexpr int kStepsBetweenDeadlineChecks = 1000;
// The longest wait for another connection's lock, deadline or not.
constexpr auto kLongestLockWait = 5s;
// Pauses grow by 1 ms a try, from 1 ms at attempt 0, so this cap is reached at attempt 19.
constexpr auto kLongestLockPause = 20ms;

// Clears a statement's state when the scope ends, whatever way it ends.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        // Drops the pointers bound for this use, and makes a parameter left unbound next time NULL
        // instead of its earlier value.
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* statement_;
};

// N of a parameter named $N (N from 1, written without leading zeros); nullopt for any
// other name.
std::optional<std::size_t> parameter_number(const char* name) {
    // A plain "?" has no name and comes as null.
    if (name == nullptr || name[0] != '$' || name[1] == '0') {
        return std::nullopt;
    }
    const std::string_view digits(name + 1);
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // "$12" gives 12, while "$1a" stops at the "a" and is refused.
    if (ec != std::errc() || end != digits.data() + digits.size() || number == 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

void SqliteSession::ConnectionCloser::operator()(sqlite3* db) const {
    // Accepts null, and with statements still unfinalized puts the close off until they are gone.
    sqlite3_close_v2(db);
}

void SqliteSession::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteSession::SqliteSession(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before rc is checked: a failed open usually still returns a handle, which holds the
    // error message and must be closed.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        throw StoreError("cannot open SQLite database " + path + ": " +
                         (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    // Both handlers keep this pointer, so the session must stay at one address while the
    // connection is open.
    sqlite3_busy_handler(db_.get(), &SqliteSession::wait_while_busy, this);
    sqlite3_progress_handler(db_.get(), kStepsBetweenDeadlineChecks, &SqliteSession::past_deadline,
                             this);
}

SqliteSession::DeadlineScope::DeadlineScope(SqliteSession& session, Deadline deadline)
    : session_(session), outer_(session.deadline_) {
    // A nested scope can only tighten: with 2 s left outside, asking for 5 s still gives 2 s.
    // Scopes must end in reverse order for the restore to be right.
    session_.deadline_ = std::min(deadline, outer_);
}

SqliteSession::DeadlineScope::~DeadlineScope() {
    session_.deadline_ = outer_;
}

int SqliteSession::past_deadline(void* session) {
    const auto& self = *static_cast<const SqliteSession*>(session);
    // Returning 1 makes SQLite interrupt the running statement. Deadline::max() means no deadline
    // and skips reading the clock.
    return self.deadline_ != Deadline::max() && Clock::now() >= self.deadline_ ? 1 : 0;
}

int SqliteSession::wait_while_busy(void* session, int attempts) {
    auto& self = *static_cast<SqliteSession*>(session);
    const auto now = Clock::now();
    // SQLite counts attempts from 0 for each lock it waits on, so the 5 s start afresh with each
    // wait.
    if (attempts == 0) {
        self.busy_since_ = now;
    }
    const auto give_up = std::min(self.deadline_, self.busy_since_ + kLongestLockWait);
    if (now >= give_up) {
        // 0 makes SQLite stop waiting and report busy; 1 makes it try the lock again.
        return 0;
    }
    // Short pauses first: a writer's lock is usually held for a moment only.
    const auto pause = std::min<Clock::duration>(
        {std::chrono::milliseconds(1 + attempts), kLongestLockPause, give_up - now});
    std::this_thread::sleep_for(pause);
    return 1;
}

void SqliteSession::throw_if_past_deadline() const {
    if (deadline_ != Deadline::max() && Clock::now() >= deadline_) {
        throw DatabaseTimeout("no answer from SQLite within the deadline");
    }
}

SqliteSession::~SqliteSession() {
    statements_.clear();  // before the connection closes
}

void SqliteSession::fail(const std::string& what) const {
    // Comes first because a statement stopped by the deadline looks like an ordinary interrupt or
    // busy error.
    throw_if_past_deadline();
    throw StoreError(what + ": " + sqlite3_errmsg(db_.get()));
}

std::string SqliteSession::last_error() const {
    return sqlite3_errmsg(db_.get());
}

bool SqliteSession::opened_read_only() const {
    // Opening for read and write still succeeds on a write-protected file, with a read-only
    // connection, so the open result does not show it.
    return sqlite3_db_readonly(db_.get(), "main") == 1;
}

void SqliteSession::execute(const char* sql, const char* what) {
    if (!try_execute(sql)) {
        fail(what);
    }
}

bool SqliteSession::try_execute(const char* sql) {
    // Runs several statements if sql holds them, discards their rows and stops at the first error.
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

const SqliteSession::Prepared& SqliteSession::prepared(const char* sql) {
    // The key is the address of the text, so a literal used again finds its statement at once.
    Prepared& slot = statements_[sql];
    // A text built at run time may reuse the address of an earlier one: compare the text.
    if (!slot.statement || slot.sql != sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            // Leaves no empty entry behind. slot dangles from here on, which is harmless only
            // because fail() throws.
            statements_.erase(sql);
            fail(std::string("cannot prepare ") + sql);
        }
        slot.statement.reset(raw);
        slot.sql = sql;
        slot.parameter_index.clear();
        const int count = sqlite3_bind_parameter_count(raw);
        // SQLite numbers named parameters by first appearance. In "b = $2 AND a = $1", $2 has
        // index 1 and $1 has index 2, so parameter_index becomes {2, 1}. A 0 marks a number the
        // text skips, as real indexes start at 1.
        for (int index = 1; index <= count; ++index) {
            if (const auto number = parameter_number(sqlite3_bind_parameter_name(raw, index))) {
                if (slot.parameter_index.size() < *number) {
                    slot.parameter_index.resize(*number, 0);
                }
                slot.parameter_index[*number - 1] = index;
            }
        }
    }
    return slot;
}

std::vector<SqlRow> SqliteSession::query(const char* sql, const std::vector<SqlValue>& parameters) {
    // A short statement can finish before the progress handler first runs, so the deadline is also
    // checked here.
    throw_if_past_deadline();
    const Prepared& statement_slot = prepared(sql);
    sqlite3_stmt* statement = statement_slot.statement.get();
    StatementUse use(statement);
    const std::vector<int>& parameter_index = statement_slot.parameter_index;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int index = i < parameter_index.size() ? parameter_index[i] : 0;
        if (index == 0) {
            continue;  // a parameter the statement does not use
        }
        const SqlValue& value = parameters[i];
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_STATIC makes no copy: parameters outlives the statement's use, and
            // StatementUse clears the binding on return or throw.
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_STATIC);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }
    std::vector<SqlRow> rows;
    const int columns = sqlite3_column_count(statement);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            // Asked after the text, since fetching that may convert a number and the length must
            // be that of the converted form. It also keeps zero bytes inside a text.
            const int bytes = sqlite3_column_bytes(statement, c);
            row.emplace_back(std::string(text ? text : "", static_cast<std::size_t>(bytes)));
        }
        rows.push_back(std::move(row));
    }
    // Rows read before an error are discarded, so a caller never gets a partial result.
    if (rc != SQLITE_DONE) {
        fail("cannot run the statement");
    }
    return rows;
}

}  // namespace quilvane
