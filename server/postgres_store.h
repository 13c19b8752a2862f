#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/postgres_connection.h"
#include "server/submission_store.h"

namespace quilvane {

// Results in PostgreSQL, shared by every server process that connects to the same
// database. One connection behind a mutex, re-established when it drops.
class PostgresStore : public ISubmissionStore {
  public:
    explicit PostgresStore(std::string connection_uri);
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
    std::mutex mutex_;
    PostgresConnection connection_;
};

}  // namespace quilvane
