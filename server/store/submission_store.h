#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/results/robust_ranking.h"
#include "server/results/submission.h"
#include "server/store/deadline.h"
#include "server/store/result_tables.h"

namespace quilvane {

// A storage failure: the database cannot be opened, read or written.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The database did not answer before the caller's deadline.
class DatabaseTimeout : public StoreError {
  public:
    using StoreError::StoreError;
};

// Where results live. Implementations are safe to call from several threads.
class ISubmissionStore {
  public:
    virtual ~ISubmissionStore() = default;

    // Checks the result against the policy and, unless refused, returns once it is durable;
    // throws StoreError.
    virtual AddOutcome add(const Submission& submission, const std::string& network,
                           const SubmitPolicy& policy, Deadline deadline) = 0;

    // A value that changes whenever anything is committed, by this process or another sharing
    // the database. Read it before a ranking to know what the ranking includes.
    virtual std::uint64_t change_token(Deadline deadline) = 0;

    // What counts for one ranking: per processor and network, results neither hidden, set
    // aside nor made on a busy machine.
    std::vector<NetworkTotal> totals(RankingType type, int score_version, Deadline deadline);
    RankingNames ranking_names(RankingType type, int score_version, Deadline deadline);
    // Any result, hidden or not.
    std::optional<StoredResult> result(std::int64_t id, Deadline deadline);
    std::vector<StoredResult> counted_results_of(const std::string& cpu, Deadline deadline);
    std::vector<StoredResult> recent(std::size_t limit, Deadline deadline);
    std::vector<StoredResult> public_results(Deadline deadline);
    // The public results after the id after_id, oldest first, at most limit of them: an
    // export reads them a page at a time.
    std::vector<StoredResult> public_results_after(std::int64_t after_id, std::size_t limit,
                                                   Deadline deadline);

    // The key machine ids are hashed with before they are shown (machine_id_key.h).
    const std::string& machine_id_key() const { return machine_id_key_; }

    // Operator actions, each logged; they return how many results or names changed.
    std::int64_t hide(HideTarget target, const std::string& value, bool hidden, Deadline deadline);
    std::int64_t approve(const std::string& cpu, Deadline deadline);
    std::int64_t accept(std::int64_t id, Deadline deadline);
    std::vector<std::string> action_log(Deadline deadline);

    // Runs work with a session that reads committed data: the public pages' queries
    // (page_queries.h), several in one go.
    void read_pages(Deadline deadline,
                    const std::function<void(ISqlSession&, const SqlDialect&)>& work) {
        read(deadline, work);
    }

  protected:
    using SessionWork = std::function<void(ISqlSession&, const SqlDialect&)>;
    // Runs work with a session that reads committed data; throws DatabaseTimeout once the
    // deadline passes.
    virtual void read(Deadline deadline, const SessionWork& work) = 0;
    // Runs work inside one transaction and commits it, unless the deadline passes first;
    // throws StoreError.
    virtual void write(Deadline deadline, const SessionWork& work) = 0;

    // Set by each store when it opens its database.
    std::string machine_id_key_;
};

// The store of open_backend (backend.h) alone: SQLite at a file path or PostgreSQL at a
// connection URI, bringing an earlier schema up to date; throws StoreError.
std::unique_ptr<ISubmissionStore> open_submission_store(const std::string& database);

}  // namespace quilvane
