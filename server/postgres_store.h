#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/submission_store.h"

struct pg_conn;
struct pg_result;

namespace quilvane {

// Submissions in PostgreSQL, shared by every server process that connects to the same
// database. One connection behind a mutex, re-established when it drops.
class PostgresStore : public ISubmissionStore {
  public:
    explicit PostgresStore(std::string connection_uri);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    void add(const Submission& submission) override;
    std::vector<RankingRow> ranking(RankingType type, std::size_t limit) override;
    std::uint64_t change_token() override;

  private:
    struct ConnectionCloser {
        void operator()(pg_conn* connection) const;
    };
    struct ResultClearer {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultClearer>;

    void ensure_connected();
    Result execute(const char* sql, const std::vector<std::string>& parameters, int expected,
                   const char* what);
    [[noreturn]] void fail(const char* what);

    std::mutex mutex_;
    std::string connection_uri_;
    std::unique_ptr<pg_conn, ConnectionCloser> connection_;
};

}  // namespace quilvane
