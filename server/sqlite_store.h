#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/submission_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quilvane {

// Submissions in one SQLite file (write-ahead log, full sync). Submissions that arrive while
// a commit is being flushed are committed together by the next one (group commit): one flush
// per batch, and each caller returns only once its own batch is durable. Rankings are read
// through a second connection, so readers never wait for a flush.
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

    // One submission waiting for its batch; lives on the caller's stack.
    struct PendingWrite {
        const Submission* submission = nullptr;
        bool done = false;
        std::optional<std::string> error;
    };

    static std::unique_ptr<sqlite3, ConnectionCloser> open_connection(const std::string& path);
    Statement prepare(sqlite3* db, const char* sql);
    void execute(const char* sql);
    void require_writable(const std::string& path);
    [[noreturn]] void fail(sqlite3* db, const std::string& what);
    // Writes the batch in one transaction; the error message if it was not committed.
    std::optional<std::string> commit_batch(const std::vector<PendingWrite*>& batch);
    bool insert(const Submission& submission);

    // Writer side: the queue of waiting submissions and whether a batch is being committed.
    std::mutex queue_mutex_;
    std::condition_variable batch_done_;
    std::vector<PendingWrite*> queue_;
    bool committing_ = false;
    std::unique_ptr<sqlite3, ConnectionCloser> writer_;
    Statement insert_submission_;
    Statement add_to_totals_;

    // Reader side.
    std::mutex reader_mutex_;
    std::unique_ptr<sqlite3, ConnectionCloser> reader_;
    Statement select_ranking_;
    Statement read_data_version_;
};

}  // namespace quilvane
