#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/store/postgres_pool.h"
#include "server/store/submission_store.h"

namespace quilvane {

// Results in PostgreSQL, shared by every server process that connects to the same
// database. Each call leases a connection of the pool, so submissions are committed side by
// side (the server flushes concurrent commits together); each returns once its own commit is
// durable, and none commits after its request's deadline.
class PostgresStore : public ISubmissionStore {
  public:
    // Creates or brings up to date the schema; throws StoreError.
    explicit PostgresStore(std::shared_ptr<PostgresPool> pool);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    AddOutcome add(const Submission& submission, const std::string& network,
                   const SubmitPolicy& policy) override;
    std::uint64_t change_token() override;

  protected:
    void read(const SessionWork& work) override;
    void write(const SessionWork& work) override;

  private:
    // Runs work in one transaction after the locking statement; commits before the deadline.
    void transact(const char* lock_sql, const std::vector<std::optional<std::string>>& lock_keys,
                  const SessionWork& work);

    std::uint64_t read_change_token();

    std::shared_ptr<PostgresPool> pool_;

    // Token reads in rounds, one at a time: callers that arrive while a round is out wait for
    // the next one, which starts after they did and so sees every commit acknowledged before
    // they asked. Concurrent GETs then share one query instead of one each.
    std::mutex token_mutex_;
    std::condition_variable token_read_;
    bool token_round_out_ = false;
    std::uint64_t rounds_started_ = 0;
    std::uint64_t rounds_done_ = 0;
    std::uint64_t last_token_ = 0;
    std::optional<std::string> last_failure_;
};

}  // namespace quilvane
