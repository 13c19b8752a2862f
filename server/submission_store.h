#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/ranking.h"
#include "server/submission.h"

namespace quilvane {

// A storage failure: the database cannot be opened, read or written.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where accepted submissions live. Implementations are safe to call from several threads.
class ISubmissionStore {
  public:
    virtual ~ISubmissionStore() = default;

    // Returns once the submission is durable; throws StoreError otherwise.
    virtual void add(const Submission& submission) = 0;

    // One row per processor name: avg_score descending, then cpu ascending by bytes; at most
    // limit rows.
    virtual std::vector<RankingRow> ranking(RankingType type, std::size_t limit) = 0;

    // A value that changes whenever any submission is committed, by this process or another
    // sharing the database. Read it before a ranking to know what the ranking includes.
    virtual std::uint64_t change_token() = 0;
};

// True for a PostgreSQL connection URI (postgresql:// or postgres://).
bool is_postgres_uri(const std::string& database);

// Opens SQLite at a file path or PostgreSQL at a connection URI; throws StoreError.
std::unique_ptr<ISubmissionStore> open_submission_store(const std::string& database);

}  // namespace quilvane
