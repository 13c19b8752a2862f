#include "server/leaderboard_service.h"

namespace quilvane {

namespace {

std::size_t cache_slot(RankingType type) {
    return type == RankingType::single ? 0 : 1;
}

}  // namespace

void LeaderboardService::submit(const Submission& submission) {
    store_.add(submission);
}

std::vector<RankingRow> LeaderboardService::ranking(RankingType type) {
    // The token is read before the rows, so the rows include at least everything the token
    // stands for; a commit in between only causes one extra re-read later.
    const std::uint64_t token = store_.change_token();
    std::optional<CachedRanking>& slot = cache_[cache_slot(type)];
    {
        const std::lock_guard lock(cache_mutex_);
        if (slot && slot->change_token == token) {
            return slot->rows;
        }
    }
    std::vector<RankingRow> rows = store_.ranking(type, kMaxRankingRows);
    const std::lock_guard lock(cache_mutex_);
    slot = CachedRanking{token, rows};
    return rows;
}

}  // namespace quilvane
