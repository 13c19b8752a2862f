#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/deadline.h"
#include "server/store/sql_session.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quilvane {

// One SQLite connection as an ISqlSession; statements are prepared once and kept. While a
// deadline is set, a statement that would end past it is interrupted and a wait for another
// connection's lock gives up at it: both throw DatabaseTimeout.
class SqliteSession : public ISqlSession {
  public:
    // Bounds the session's statements by a deadline for the scope's life.
    class DeadlineScope {
      public:
        DeadlineScope(SqliteSession& session, Deadline deadline);
        ~DeadlineScope();
        DeadlineScope(const DeadlineScope&) = delete;
        DeadlineScope& operator=(const DeadlineScope&) = delete;

      private:
        SqliteSession& session_;
        Deadline outer_;
    };

    // Opens (and creates) the file; throws StoreError.
    explicit SqliteSession(const std::string& path);
    ~SqliteSession() override;
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    std::vector<SqlRow> query(const char* sql, const std::vector<SqlValue>& parameters) override;
    using ISqlSession::query;
    // Statements without parameters or rows (pragmas, BEGIN, COMMIT); throws StoreError.
    void execute(const char* sql, const char* what);
    // Like execute, but answers the error instead of throwing.
    bool try_execute(const char* sql);
    std::string last_error() const;
    // SQLite opens a file it may not write read-only without a word.
    bool opened_read_only() const;

  private:
    struct ConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    // Throws DatabaseTimeout when the deadline has passed (the statement was interrupted or
    // gave up waiting), StoreError otherwise.
    [[noreturn]] void fail(const std::string& what) const;
    void throw_if_past_deadline() const;
    // SQLite's callbacks: stop a statement past the deadline; wait for a lock until it.
    static int past_deadline(void* session);
    static int wait_while_busy(void* session, int attempts);

    std::unique_ptr<sqlite3, ConnectionCloser> db_;
    Deadline deadline_ = Deadline::max();  // none until a scope sets one
    Deadline busy_since_{};                // when the current wait for a lock began
    struct Prepared {
        std::string sql;  // the text it was prepared from, checked on every use
        std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement;
        // The statement's index of $1, $2, … (0 where the statement does not use it), found
        // once rather than by name at every use.
        std::vector<int> parameter_index;
    };
    const Prepared& prepared(const char* sql);
    // Keyed by the text's address: the statements are string literals, so a lookup costs a
    // pointer's hash and one comparison of the text, not a copy and a hash of it.
    std::unordered_map<const char*, Prepared> statements_;
};

}  // namespace quilvane
