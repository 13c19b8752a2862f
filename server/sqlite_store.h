#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/submission_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quilvane {

// Submissions in one SQLite file (write-ahead log, full sync), one connection behind a mutex.
class SqliteStore : public ISubmissionStore {
  public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void add(const Submission& submission) override;
    std::vector<RankingRow> ranking(RankingType type, std::size_t limit) override;
    std::uint64_t change_token() override;

  private:
    struct ConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    Statement prepare(const char* sql);
    void execute(const char* sql);
    [[noreturn]] void fail(const std::string& what);

    std::mutex mutex_;
    std::unique_ptr<sqlite3, ConnectionCloser> db_;
    Statement insert_submission_;
    Statement add_to_totals_;
    Statement select_ranking_;
    Statement read_data_version_;
    std::uint64_t own_commits_ = 0;
};

}  // namespace quilvane
