#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/sql_session.h"
#include "server/store/submission_store.h"

struct pg_conn;
struct pg_result;

namespace quilvane {

// How the service reaches PostgreSQL. Parameters written in the URI win over these.
struct PostgresSettings {
    std::string uri;
    std::size_t pool_size = 8;
    std::chrono::seconds connect_timeout{5};
    // The server aborts a statement that runs longer (statement_timeout): a safety net for
    // work the client no longer waits for.
    std::chrono::seconds statement_timeout{10};
    // The longest a call outside any request waits (start-up, operator commands).
    std::chrono::seconds wait_outside_request{15};
};

// One libpq connection in non-blocking mode: every wait on the network polls against the
// caller's deadline, so a hung server costs a request its deadline and no more. Not
// thread-safe: one caller at a time (the pool's lease).
class PostgresConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // Connects by the deadline, with TCP keep-alive and time-outs; throws StoreError.
    PostgresConnection(const PostgresSettings& settings, Clock::time_point deadline);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // One statement with parameters that may be NULL, prepared once per connection; its rows
    // as text. Throws StoreError, DatabaseTimeout once the deadline passes.
    std::vector<SqlRow> query(const char* sql,
                              const std::vector<std::optional<std::string>>& parameters,
                              Clock::time_point deadline);
    // Statements without parameters (schema set-up, transaction control).
    void execute_script(const char* sql, Clock::time_point deadline);
    // Commits the open transaction, whose BEGIN was answered at `begun`, only if the server
    // itself gets to the commit with a margin before the deadline: a submission whose
    // client has given up is rolled back even when the server was stalled and resumes
    // later. Throws StoreError when it did not commit.
    void commit_in_time(Clock::time_point begun, Clock::time_point deadline);

    // Fit to serve another caller: connected, not timed out, outside any transaction.
    bool reusable() const;
    // A ROLLBACK can be sent without waiting for a statement still running.
    bool can_roll_back() const;
    // It timed out or lost the server: the database may be unreachable.
    bool failed_on_network() const { return !network_failure_.empty(); }
    const std::string& network_failure() const { return network_failure_; }
    // Asks the server to cancel a statement left running after a time-out. May block until
    // the server answers, so it is for the pool's closing thread, never a request.
    void cancel_abandoned_statement();

  private:
    struct ConnectionCloser {
        void operator()(pg_conn* connection) const;
    };
    struct ResultClearer {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultClearer>;

    void wait_for(bool write, Clock::time_point deadline, const char* what);
    // Sends what libpq has queued, then reads every result of the statement sent; returns
    // the first that failed, else the last.
    Result finish(Clock::time_point deadline, const char* what);
    const std::string& prepared(const char* sql, int parameter_count, Clock::time_point deadline);
    [[noreturn]] void fail(const std::string& what);
    [[noreturn]] void fail_on_network(const std::string& what);

    std::unique_ptr<pg_conn, ConnectionCloser> connection_;
    std::unordered_map<std::string, std::string> statement_names_;
    std::string network_failure_;
    bool statement_running_ = false;
};

}  // namespace quilvane
