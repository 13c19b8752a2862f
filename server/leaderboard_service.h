#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/ranking.h"
#include "server/submission.h"
#include "server/submission_store.h"

namespace quilvane {

// Accepts submissions into a store and answers rankings from a small in-memory cache that
// is re-read whenever the store reports a commit, from this process or another.
class LeaderboardService {
  public:
    explicit LeaderboardService(ISubmissionStore& store) : store_(store) {}

    // Returns once the submission is durable; throws StoreError otherwise.
    void submit(const Submission& submission);

    std::vector<RankingRow> ranking(RankingType type);

    // The ranking as the API answers it (ranking_json), serialised once per change.
    std::string ranking_json_text(RankingType type);

  private:
    struct CachedRanking {
        std::uint64_t change_token = 0;
        std::vector<RankingRow> rows;
        std::string json;
    };

    // The cached ranking of type, re-read when the store has changed; returns a copy of the
    // member picked.
    template <class Pick>
    auto cached(RankingType type, Pick pick);

    ISubmissionStore& store_;
    std::mutex cache_mutex_;
    std::array<std::optional<CachedRanking>, 2> cache_;
};

}  // namespace quilvane
