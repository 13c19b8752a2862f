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

template <class Pick>
auto LeaderboardService::cached(RankingType type, Pick pick) {
    // The token is read before the rows, so the rows include at least everything the token
    // stands for; a commit in between only causes one extra re-read later.
    const std::uint64_t token = store_.change_token();
    std::optional<CachedRanking>& slot = cache_[cache_slot(type)];
    {
        const std::lock_guard lock(cache_mutex_);
        if (slot && slot->change_token == token) {
            return pick(*slot);
        }
    }
    CachedRanking fresh{token, store_.ranking(type, kMaxRankingRows), {}};
    fresh.json = ranking_json(fresh.rows);
    const std::lock_guard lock(cache_mutex_);
    slot = std::move(fresh);
    return pick(*slot);
}

std::vector<RankingRow> LeaderboardService::ranking(RankingType type) {
    return cached(type, [](const CachedRanking& entry) { return entry.rows; });
}

std::string LeaderboardService::ranking_json_text(RankingType type) {
    return cached(type, [](const CachedRanking& entry) { return entry.json; });
}

}  // namespace quilvane
