#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/store/processor_facts.h"
#include "server/store/sqlite_session.h"
#include "server/store/submission_batches.h"
#include "server/store/submission_store.h"

namespace quilvane {

// Results in one SQLite file (write-ahead log, full sync). Submissions that arrive while a
// commit is being flushed are committed together by the next one (group commit): one flush
// per batch, and each caller returns only once its own batch is durable. Reads go through a
// second connection, so readers never wait for a flush.
class SqliteStore : public ISubmissionStore {
  public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    AddOutcome add(const Submission& submission, const std::string& network,
                   const SubmitPolicy& policy, Deadline deadline) override;
    std::uint64_t change_token(Deadline deadline) override;

  protected:
    void read(Deadline deadline, const SessionWork& work) override;
    void write(Deadline deadline, const SessionWork& work) override;

  private:
    void require_writable(const std::string& path);
    // The writer's lock, waited for until the deadline; throws DatabaseTimeout then.
    std::unique_lock<std::timed_mutex> lock_writer(Deadline deadline);
    // Runs work in one transaction on the writer and commits it, unless the deadline passed
    // first; the caller holds writer_mutex_. Throws StoreError.
    void transaction(Deadline deadline, const SessionWork& work);
    // Writes the batch in one transaction by the earliest deadline of its submissions;
    // throws StoreError if it was not committed.
    void commit_batch(const SubmissionBatches::Batch& batch);
    // Clears facts_ if another connection has committed since they were read; run inside
    // the writer's transaction.
    void forget_facts_if_others_wrote();

    SubmissionBatches batches_;
    std::timed_mutex writer_mutex_;  // one transaction at a time on the writer
    SqliteSession writer_;
    // The processors' facts as committed by the writer, kept between batches: this process
    // owns the file, and the writer's data version tells when anything else wrote to it.
    ProcessorFacts facts_;
    std::int64_t facts_data_version_ = -1;

    // Reader side.
    std::timed_mutex reader_mutex_;
    std::optional<SqliteSession> reader_;
};

}  // namespace quilvane
