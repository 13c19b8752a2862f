#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/ranking.h"
#include "server/robust_ranking.h"
#include "server/submission.h"
#include "server/submission_store.h"

namespace quilvane {

// Accepts submissions into a store and answers rankings from a small in-memory cache that
// is re-read whenever the store reports a commit, from this process or another. Rankings are
// kept per type and score version (kUnversioned for four-key submissions).
class LeaderboardService {
  public:
    explicit LeaderboardService(ISubmissionStore& store, SubmitPolicy policy = {})
        : store_(store), policy_(policy) {}

    // Stores the result from a client on network unless the policy refuses it; returns once
    // it is durable; throws StoreError.
    AddOutcome submit(const Submission& submission, const std::string& network);

    // The ranked processors of newest score version.
    std::vector<RankingRow> ranking(RankingType type) { return ranking(type, kNewestScoreVersion); }
    std::vector<RankingRow> ranking(RankingType type, int score_version);
    // Processors with results that are not yet confirmed, listed apart.
    std::vector<RankingRow> newcomers(RankingType type, int score_version);

    // The ranking as the API answers it (ranking_json), serialised once per change.
    std::string ranking_json_text(RankingType type, int score_version = kNewestScoreVersion);

    ISubmissionStore& store() { return store_; }
    const SubmitPolicy& policy() const { return policy_; }

  private:
    struct CachedRanking {
        std::uint64_t change_token = 0;
        RankingSplit split;
        std::string json;
    };

    // The cached ranking of type and version, re-read when the store has changed; returns a
    // copy of the member picked.
    template <class Pick>
    auto cached(RankingType type, int score_version, Pick pick);

    ISubmissionStore& store_;
    SubmitPolicy policy_;
    std::mutex cache_mutex_;
    std::array<std::optional<CachedRanking>, 2 * (kNewestScoreVersion + 1)> cache_;
};

}  // namespace quilvane
