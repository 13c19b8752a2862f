#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/results/ranking.h"
#include "server/results/robust_ranking.h"
#include "server/results/submission.h"
#include "server/store/submission_store.h"

namespace quilvane {

// Accepts submissions into a store and answers rankings from a small in-memory cache that
// is re-read whenever the store reports a commit, from this process or another. Rankings are
// kept per type and score version (kUnversioned for four-key submissions). While the store
// cannot be reached, a ranking read before is served with its age.
class LeaderboardService {
  public:
    using Clock = std::chrono::steady_clock;

    // One ranking as served; stale_for is set when the store could not be asked and the
    // ranking is the one last read, that long ago.
    struct RankingView {
        RankingSplit split;
        std::string json;
        std::optional<std::chrono::seconds> stale_for;
    };

    explicit LeaderboardService(ISubmissionStore& store, SubmitPolicy policy = {})
        : store_(store), policy_(policy) {}

    // Stores the result from a client on network unless the policy refuses it; returns once
    // it is durable; throws StoreError, DatabaseTimeout when the deadline passes first.
    AddOutcome submit(const Submission& submission, const std::string& network, Deadline deadline);

    // The ranked processors. Like every ranking below, asks the store by the deadline and
    // serves the cache when it cannot.
    std::vector<RankingRow> ranking(RankingType type, int score_version, Deadline deadline);
    // Processors with results that are not yet confirmed, listed apart.
    std::vector<RankingRow> newcomers(RankingType type, int score_version, Deadline deadline);

    // The ranking as the API answers it (ranking_json), serialised once per change.
    std::string ranking_json_text(RankingType type, int score_version, Deadline deadline);

    // Both lists and the JSON at once, from the cache when the store cannot be reached;
    // throws StoreError only when there is no earlier ranking to serve.
    RankingView view(RankingType type, int score_version, Deadline deadline);

    ISubmissionStore& store() { return store_; }
    const SubmitPolicy& policy() const { return policy_; }

  private:
    struct CachedRanking {
        std::uint64_t change_token = 0;
        RankingSplit split;
        std::string json;
        Clock::time_point confirmed_at;  // when the store last said it is current
    };

    // The cached ranking of type and version, re-read when the store has changed; returns a
    // copy of what pick takes from it, told how stale it is when the store failed.
    template <class Pick>
    auto cached(RankingType type, int score_version, Deadline deadline, Pick pick);

    ISubmissionStore& store_;
    SubmitPolicy policy_;
    std::mutex cache_mutex_;
    std::array<std::optional<CachedRanking>, 2 * (kNewestScoreVersion + 1)> cache_;
};

}  // namespace quilvane
