/*
 * Passes submissions to the store and answers ranking reads from a cache with one slot per ranking
 * type and score version. Each read asks the store for its change token and reuses the slot while
 * the token is the same; otherwise it reads the rows again. When the store fails, the last cached
 * ranking is served with its age. The public readers differ only in the part of the entry they
 * copy out.
 */
#include "server/api/leaderboard_service.h"

#include "server/api/throttled_log.h"

namespace quilvane {

namespace {

// Single rankings fill slots 0 to kNewestScoreVersion and multi rankings follow. If the newest
// were 3, single version 2 would be slot 2 and multi version 2 slot 3 + 1 + 2 = 6. The version
// must lie in that range, or a single one would land among the multi slots.
std::size_t cache_slot(RankingType type, int score_version) {
    const auto version = static_cast<std::size_t>(score_version);
    return type == RankingType::single ? version : kNewestScoreVersion + 1 + version;
}

}  // namespace

AddOutcome LeaderboardService::submit(const Submission& submission, const std::string& network,
                                      Deadline deadline) {
    return store_.add(submission, network, policy_, deadline);
}

// pick runs while cache_mutex_ is held and must return copies, since another request may replace
// the slot once the lock is gone.
template <class Pick>
auto LeaderboardService::cached(RankingType type, int score_version, Deadline deadline, Pick pick) {
    std::optional<CachedRanking>& slot = cache_.at(cache_slot(type, score_version));
    try {
        // The token is read before the rows, so the rows include at least everything the token
        // stands for; a commit in between only causes one extra re-read later.
        const std::uint64_t token = store_.change_token(deadline);
        {
            // Held only for the comparison, so slow store reads do not block other requests. Two
            // requests may therefore refill the same slot, and the one finishing last stays.
            const std::lock_guard lock(cache_mutex_);
            if (slot && slot->change_token == token) {
                slot->confirmed_at = Clock::now();
                return pick(*slot, std::nullopt);
            }
        }
        CachedRanking fresh{token,
                            split_ranking(store_.totals(type, score_version, deadline),
                                          store_.ranking_names(type, score_version, deadline),
                                          policy_, kMaxRankingRows),
                            {},
                            Clock::now()};
        fresh.json = ranking_json(fresh.split.ranked);
        const std::lock_guard lock(cache_mutex_);
        slot = std::move(fresh);
        return pick(*slot, std::nullopt);
    } catch (const StoreError& error) {
        // Any lock taken in the try block was released when the exception left it, so locking
        // again cannot deadlock.
        const std::lock_guard lock(cache_mutex_);
        if (!slot) {
            throw;
        }
        log_storage_failure(error.what());
        // The age counts from the last time the token was confirmed, not from when the rows were
        // read, and is rounded down: 59.9 seconds gives 59.
        return pick(*slot, std::optional(std::chrono::floor<std::chrono::seconds>(
                               Clock::now() - slot->confirmed_at)));
    }
}

LeaderboardService::RankingView LeaderboardService::view(RankingType type, int score_version,
                                                         Deadline deadline) {
    return cached(type, score_version, deadline,
                  [](const CachedRanking& entry, std::optional<std::chrono::seconds> stale_for) {
                      return RankingView{entry.split, entry.json, stale_for};
                  });
}

std::vector<RankingRow> LeaderboardService::ranking(RankingType type, int score_version,
                                                    Deadline deadline) {
    return cached(type, score_version, deadline,
                  [](const CachedRanking& entry, auto) { return entry.split.ranked; });
}

std::vector<RankingRow> LeaderboardService::newcomers(RankingType type, int score_version,
                                                      Deadline deadline) {
    return cached(type, score_version, deadline,
                  [](const CachedRanking& entry, auto) { return entry.split.newcomers; });
}

std::string LeaderboardService::ranking_json_text(RankingType type, int score_version,
                                                  Deadline deadline) {
    return cached(type, score_version, deadline,
                  [](const CachedRanking& entry, auto) { return entry.json; });
}

}  // namespace quilvane
