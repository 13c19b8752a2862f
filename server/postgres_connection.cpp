/*
 * Runs SQL over one libpq connection and turns its failures into StoreError. Each statement first
 * passes through ensure_connected, then goes to libpq, and its result status decides between
 * returning and fail. Results and the connection are held by owning pointers, so they are released
 * on the throwing paths too. A failed statement is not repeated here; the caller decides what to
 * do.
 */
#include "server/postgres_connection.h"

#include <libpq-fe.h>

#include "server/submission_store.h"

namespace quilvane {

void PostgresConnection::ConnectionCloser::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

void PostgresConnection::ResultClearer::operator()(pg_result* result) const {
    PQclear(result);
}

PostgresConnection::PostgresConnection(std::string connection_uri)
    : connection_uri_(std::move(connection_uri)) {
    ensure_connected();
}

PostgresConnection::~PostgresConnection() = default;

// Reads the connection's latest error, so it has to run before another libpq call replaces that
// text.
void PostgresConnection::fail(const char* what) {
    // The message of libpq names the server and the problem, never the password.
    std::string detail = connection_ ? PQerrorMessage(connection_.get()) : "out of memory";
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
        detail.pop_back();
    }
    throw StoreError(std::string(what) + ": " + detail);
}

void PostgresConnection::ensure_connected() {
    // PQstatus gives the state as last seen, without asking the server: a drop shows up as a
    // failed statement, and the next call reconnects.
    if (connection_ && PQstatus(connection_.get()) == CONNECTION_OK) {
        return;
    }
    if (connection_) {
        // The reset opens a new session with the same settings; advisory locks and any open
        // transaction of the old session are gone.
        PQreset(connection_.get());
    } else {
        connection_.reset(PQconnectdb(connection_uri_.c_str()));
    }
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
        fail("cannot connect to PostgreSQL");
    }
}

PostgresConnection::Result PostgresConnection::execute(const char* sql,
                                                       const std::vector<std::string>& parameters,
                                                       int expected, const char* what) {
    ensure_connected();
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::string& parameter : parameters) {
        // These pointers borrow from parameters, which stays alive until libpq has sent them.
        values.push_back(parameter.c_str());
    }
    Result result(PQexecParams(connection_.get(), sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    // A null result, as when memory runs out, counts as PGRES_FATAL_ERROR and so ends in fail too.
    if (PQresultStatus(result.get()) != expected) {
        fail(what);
    }
    return result;
}

std::vector<std::vector<std::optional<std::string>>> PostgresConnection::query(
    const char* sql, const std::vector<std::optional<std::string>>& parameters) {
    ensure_connected();
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    const Result result(PQexecParams(connection_.get(), sql, static_cast<int>(values.size()),
                                     nullptr, values.data(), nullptr, nullptr, 0));
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        fail("cannot run the statement");
    }
    std::vector<std::vector<std::optional<std::string>>> rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            // PQgetvalue gives an empty string for NULL, so only this test keeps NULL and empty
            // text apart.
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

void PostgresConnection::execute_script(const char* sql, const char* what) {
    ensure_connected();
    // PQexec returns the result of the last statement only, and stops at the first that fails. The
    // script must therefore end in a statement that returns no rows.
    const Result result(PQexec(connection_.get(), sql));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        fail(what);
    }
}

}  // namespace quilvane
