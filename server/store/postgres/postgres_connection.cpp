/*
 * Runs statements on one libpq connection without letting a socket wait outlast the caller's
 * deadline. Connecting and collecting results both poll through wait_for. query and execute_script
 * send a statement and finish gathers its results; commit_in_time does the same for a commit that
 * carries its own time check. Two fields decide what may follow: network_failure_, which is not
 * cleared once set, and statement_running_, which stays true when finish is left by an exception.
 * Either one makes query and execute_script refuse, and shows in reusable and can_roll_back.
 */
#include "server/store/postgres/postgres_connection.h"

#include <libpq-fe.h>

#include <array>

#include "server/store/postgres/socket_wait.h"

namespace quilvane {

namespace {

// Time the commit keeps in hand before the deadline, so that a commit the server checked in
// time is also answered in time.
constexpr auto kCommitMargin = std::chrono::seconds(1);

// libpq ends its messages with a newline, cut off here so that the text can be embedded: "timeout
// \n" becomes "timeout". A null message gives an empty string.
std::string trimmed_message(const char* message) {
    std::string detail = message != nullptr ? message : "";
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
        detail.pop_back();
    }
    return detail;
}

}  // namespace

void PostgresConnection::ConnectionCloser::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

void PostgresConnection::ResultClearer::operator()(pg_result* result) const {
    PQclear(result);
}

PostgresConnection::PostgresConnection(const PostgresSettings& settings,
                                       Clock::time_point deadline) {
    // Keep-alive finds a peer that vanished; the user time-out a peer that stopped taking
    // data. Neither notices a server that is alive but stalled: the deadlines do.
    const std::string connect_timeout = std::to_string(settings.connect_timeout.count());
    const std::string options =
        "-c statement_timeout=" +
        std::to_string(std::chrono::milliseconds(settings.statement_timeout).count());
    // dbname comes last, so that parameters written in the URI win over these defaults.
    const std::array<const char*, 10> keywords{"connect_timeout",
                                               "keepalives",
                                               "keepalives_idle",
                                               "keepalives_interval",
                                               "keepalives_count",
                                               "tcp_user_timeout",
                                               "fallback_application_name",
                                               "options",
                                               "dbname",
                                               nullptr};
    // Each value belongs to the keyword at the same index, and both arrays end in a null pointer,
    // which is where libpq stops reading.
    const std::array<const char*, 10> values{connect_timeout.c_str(),
                                             "1",
                                             "10",
                                             "5",
                                             "3",
                                             "10000",
                                             "quilvane-leaderboard",
                                             options.c_str(),
                                             settings.uri.c_str(),
                                             nullptr};
    connection_.reset(PQconnectStartParams(keywords.data(), values.data(), 1));
    if (!connection_) {
        throw StoreError("cannot connect to PostgreSQL: out of memory");
    }
    // The nearer limit wins: with 3 seconds left for the request and a connect_timeout of 5, the
    // attempt ends after 3.
    const auto connect_deadline = std::min(deadline, Clock::now() + settings.connect_timeout);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (PQstatus(connection_.get()) != CONNECTION_BAD && status != PGRES_POLLING_OK &&
           status != PGRES_POLLING_FAILED) {
        wait_for(status == PGRES_POLLING_WRITING, connect_deadline, "cannot connect to PostgreSQL");
        status = PQconnectPoll(connection_.get());
    }
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
        fail_on_network("cannot connect to PostgreSQL");
    }
    if (PQsetnonblocking(connection_.get(), 1) != 0) {
        fail_on_network("cannot use PostgreSQL without blocking");
    }
    // Notices such as "relation already exists, skipping" are no news for the operator.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() = default;

void PostgresConnection::fail(const std::string& what) {
    // The message of libpq names the server and the problem, never the password.
    throw StoreError(what + ": " + trimmed_message(PQerrorMessage(connection_.get())));
}

void PostgresConnection::fail_on_network(const std::string& what) {
    network_failure_ = what + ": " + trimmed_message(PQerrorMessage(connection_.get()));
    throw StoreError(network_failure_);
}

// Returns only when the socket is ready. A time-out is recorded in network_failure_ like a lost
// connection, because the late answer could still arrive and be read as that of the next
// statement.
void PostgresConnection::wait_for(bool write, Clock::time_point deadline, const char* what) {
    switch (wait_for_socket(PQsocket(connection_.get()), write, deadline)) {
        case SocketWait::ready:
            return;
        case SocketWait::timed_out:
            network_failure_ =
                std::string(what) + ": no answer from PostgreSQL within the deadline";
            throw DatabaseTimeout(network_failure_);
        case SocketWait::failed:
            fail_on_network(what);
    }
}

PostgresConnection::Result PostgresConnection::finish(Clock::time_point deadline,
                                                      const char* what) {
    // Cleared only after the last result is read, so an exception from the loops below leaves it
    // set. That bars the connection from reuse and tells cancel_abandoned_statement that there is
    // something to cancel.
    statement_running_ = true;
    pg_conn* connection = connection_.get();
    // In non-blocking mode a statement may not leave in one write; reading meanwhile keeps the
    // server from stalling on its own full buffer.
    while (true) {
        const int flushed = PQflush(connection);
        if (flushed == 0) {
            break;
        }
        if (flushed < 0) {
            fail_on_network(what);
        }
        wait_for(true, deadline, what);
        if (PQconsumeInput(connection) == 0) {
            fail_on_network(what);
        }
    }
    Result kept;
    while (true) {
        // PQgetResult blocks while libpq is busy, so it is called only once enough input has been
        // consumed; otherwise the wait would escape the deadline.
        while (PQisBusy(connection) != 0) {
            wait_for(false, deadline, what);
            if (PQconsumeInput(connection) == 0) {
                fail_on_network(what);
            }
        }
        Result next(PQgetResult(connection));
        // A null result marks the end of the statement. Reading up to it is required, since libpq
        // refuses a new command before then.
        if (!next) {
            break;
        }
        const bool kept_failed = kept && PQresultStatus(kept.get()) != PGRES_COMMAND_OK &&
                                 PQresultStatus(kept.get()) != PGRES_TUPLES_OK;
        // Later results replace a success but not a failure: SELECT then COMMIT yields the
        // COMMIT's result, while a failing SELECT keeps its error for the caller.
        if (!kept_failed) {
            kept = std::move(next);
        }
    }
    statement_running_ = false;
    // libpq can report a lost server as an ordinary error result, so the connection's own status
    // is checked first and the loss recorded as a network failure.
    if (PQstatus(connection) != CONNECTION_OK) {
        fail_on_network(what);
    }
    if (!kept) {
        fail(what);
    }
    return kept;
}

// Looks the statement up by its SQL text and prepares it on first use. The returned reference
// stays valid while other statements are added, as unordered_map does not move its elements.
const std::string& PostgresConnection::prepared(const char* sql, int parameter_count,
                                                Clock::time_point deadline) {
    const auto found = statement_names_.find(sql);
    if (found != statement_names_.end()) {
        return found->second;
    }
    // Parsed and planned once per connection instead of once per call.
    std::string name = std::to_string(statement_names_.size());
    // Names run s0, s1, s2 and so on; a name is stored only after success, so a rejected statement
    // leaves its number free for the next.
    name.insert(name.begin(), 's');
    if (PQsendPrepare(connection_.get(), name.c_str(), sql, parameter_count, nullptr) == 0) {
        fail_on_network("cannot send the statement");
    }
    const Result result = finish(deadline, "cannot prepare the statement");
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw StoreError("cannot prepare the statement: " +
                         trimmed_message(PQresultErrorMessage(result.get())));
    }
    return statement_names_.emplace(sql, name).first->second;
}

std::vector<SqlRow> PostgresConnection::query(
    const char* sql, const std::vector<std::optional<std::string>>& parameters,
    Clock::time_point deadline) {
    if (!can_roll_back()) {
        throw StoreError("the PostgreSQL connection is no longer usable");
    }
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        // A null pointer sends SQL NULL, while an empty string stays an empty string. The pointers
        // borrow from parameters, which therefore has to stay unchanged until the send.
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    const int count = static_cast<int>(values.size());
    const std::string& name = prepared(sql, count, deadline);
    if (PQsendQueryPrepared(connection_.get(), name.c_str(), count, values.data(), nullptr, nullptr,
                            0) == 0) {
        fail_on_network("cannot send the statement");
    }
    const Result result = finish(deadline, "cannot run the statement");
    const auto status = PQresultStatus(result.get());
    // An error the server reports leaves the connection itself usable, so network_failure_ stays
    // empty and the caller can still send ROLLBACK.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw StoreError("cannot run the statement: " +
                         trimmed_message(PQresultErrorMessage(result.get())));
    }
    std::vector<SqlRow> rows;
    const int row_count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<std::size_t>(row_count));
    for (int r = 0; r < row_count; ++r) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c)) {
                row.emplace_back(std::nullopt);
            } else {
                row.emplace_back(
                    std::string(PQgetvalue(result.get(), r, c),
                                static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
            }
        }
    }
    return rows;
}

// PQsendQuery accepts several statements in one string, which a prepared statement cannot hold.
// finish returns the first failure among them, and rows are dropped.
void PostgresConnection::execute_script(const char* sql, Clock::time_point deadline) {
    if (!can_roll_back()) {
        throw StoreError("the PostgreSQL connection is no longer usable");
    }
    if (PQsendQuery(connection_.get(), sql) == 0) {
        fail_on_network("cannot send the statement");
    }
    const Result result = finish(deadline, "cannot run the statement");
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK &&
        PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        throw StoreError("cannot run the statement: " +
                         trimmed_message(PQresultErrorMessage(result.get())));
    }
}

void PostgresConnection::commit_in_time(Clock::time_point begun, Clock::time_point deadline) {
    using std::chrono::milliseconds;
    // With a deadline 10 seconds after begun, latest is 9 seconds after it and budget 9000. If the
    // server's clock shows 8.5 seconds at the check, the comparison gives 1 and COMMIT runs; at
    // 9.2 it gives 0, the division fails and the server skips the rest of the message.
    const auto latest = deadline - kCommitMargin;
    if (Clock::now() >= latest) {
        throw DatabaseTimeout("not committed: too close to the request's deadline");
    }
    // The server started the transaction no later than `begun`, so its own clock bounds when
    // it reaches the commit; the check and the commit travel in one message, so a server
    // stalled and resumed between them cannot commit late.
    const auto budget = std::chrono::floor<milliseconds>(latest - begun).count();
    // A division by zero, evaluated only when the statement runs, aborts the transaction
    // (a plpgsql block would say it more plainly, at the cost of compiling it each time).
    const std::string script =
        "SELECT 1 / (clock_timestamp() - transaction_timestamp() <= interval '" +
        std::to_string(budget) + " milliseconds')::integer; COMMIT";
    if (PQsendQuery(connection_.get(), script.c_str()) == 0) {
        fail_on_network("cannot send the commit");
    }
    const Result result = finish(deadline, "cannot commit");
    // The tag is compared as well because PostgreSQL answers COMMIT in an aborted transaction with
    // ROLLBACK and a successful status.
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK ||
        std::string_view(PQcmdStatus(result.get())) != "COMMIT") {
        const std::string reason = trimmed_message(PQresultErrorMessage(result.get()));
        throw StoreError("not committed before the deadline: " +
                         (reason.empty() ? std::string(PQcmdStatus(result.get())) : reason));
    }
}

// An open or aborted transaction also disqualifies the connection, so the next caller does not
// inherit it.
bool PostgresConnection::reusable() const {
    return network_failure_.empty() && !statement_running_ &&
           PQstatus(connection_.get()) == CONNECTION_OK &&
           PQtransactionStatus(connection_.get()) == PQTRANS_IDLE;
}

bool PostgresConnection::can_roll_back() const {
    return network_failure_.empty() && !statement_running_ &&
           PQstatus(connection_.get()) == CONNECTION_OK;
}

void PostgresConnection::cancel_abandoned_statement() {
    if (!statement_running_ || !connection_) {
        return;
    }
    // PQcancel sends its request over a connection of its own, so the one with the unanswered
    // statement is not needed to carry it.
    const std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel(PQgetCancel(connection_.get()),
                                                                    &PQfreeCancel);
    if (cancel) {
        std::array<char, 256> error{};
        PQcancel(cancel.get(), error.data(), static_cast<int>(error.size()));
    }
}

}  // namespace quilvane
