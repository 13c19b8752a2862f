#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace quilvane {

// One libpq connection, re-established when it has dropped. Not thread-safe: its owner
// serialises the calls.
class PostgresConnection {
  public:
    struct ResultClearer {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultClearer>;

    // Connects at once; throws StoreError.
    explicit PostgresConnection(std::string connection_uri);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // One parameterised statement whose result status must be `expected` (a libpq
    // ExecStatusType); throws StoreError naming `what` otherwise.
    Result execute(const char* sql, const std::vector<std::string>& parameters, int expected,
                   const char* what);
    // One statement with parameters that may be NULL; its rows as text. Throws StoreError.
    std::vector<std::vector<std::optional<std::string>>> query(
        const char* sql, const std::vector<std::optional<std::string>>& parameters);
    // Several statements without parameters, for schema set-up.
    void execute_script(const char* sql, const char* what);

  private:
    struct ConnectionCloser {
        void operator()(pg_conn* connection) const;
    };

    void ensure_connected();
    [[noreturn]] void fail(const char* what);

    std::string connection_uri_;
    std::unique_ptr<pg_conn, ConnectionCloser> connection_;
};

}  // namespace quilvane
