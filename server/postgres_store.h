#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/postgres_connection.h"
#include "server/submission_store.h"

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
    std::mutex mutex_;
    PostgresConnection connection_;
};

}  // namespace quilvane
