#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/store/postgres/postgres_pool.h"
#include "server/store/submission_batches.h"
#include "server/store/submission_store.h"

namespace quilvane {

// Results in PostgreSQL, shared by every server process that connects to the same
// database. Submissions that arrive while a batch is being committed go into the next batch
// together: one transaction, and a handful of round trips, for each batch. Each returns once
// its own batch is durable, and none commits after its request's deadline. Reads and the
// operator's actions lease connections of the pool side by side with the batches.
class PostgresStore : public ISubmissionStore {
  public:
    // Creates or brings up to date the schema; throws StoreError.
    explicit PostgresStore(std::shared_ptr<PostgresPool> pool);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    AddOutcome add(const Submission& submission, const std::string& network,
                   const SubmitPolicy& policy, Deadline deadline) override;
    std::uint64_t change_token(Deadline deadline) override;

  protected:
    void read(Deadline deadline, const SessionWork& work) override;
    void write(Deadline deadline, const SessionWork& work) override;

  private:
    // Runs work in one transaction begun by begin_script, after the locking statement if
    // any; commits before the deadline.
    void transact(const char* begin_script, const char* lock_sql,
                  const std::vector<std::optional<std::string>>& lock_keys,
                  PostgresConnection::Clock::time_point deadline, const SessionWork& work);
    // Stores the batch in one transaction by the earliest deadline of its submissions.
    void commit_batch(const SubmissionBatches::Batch& batch);

    std::uint64_t read_change_token(Deadline deadline);

    std::shared_ptr<PostgresPool> pool_;
    SubmissionBatches batches_;

    // Token reads in rounds, one at a time: callers that arrive while a round is out wait for
    // the next one, which starts after they did and so sees every commit acknowledged before
    // they asked. Concurrent GETs then share one query instead of one each.
    std::mutex token_mutex_;
    std::condition_variable token_read_;
    bool token_round_out_ = false;
    std::uint64_t rounds_started_ = 0;
    std::uint64_t rounds_done_ = 0;
    std::uint64_t last_token_ = 0;
    std::exception_ptr last_failure_;  // what the last round threw, a timeout kept as one
};

}  // namespace quilvane
