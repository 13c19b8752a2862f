#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/api/leaderboard_api.h"
#include "server/api/leaderboard_service.h"
#include "server/api/pages/page_cache.h"
#include "server/api/pages/page_query.h"
#include "server/results/robust_ranking.h"
#include "server/store/page_queries.h"

namespace quilvane {

// The public pages people read: the front page with its search, a result, a processor, a
// comparison. Each reads what it shows from the store in a few bounded statements, by the
// request's deadline, and keeps the page until the store reports a change, like the rankings.
// Safe to call from several threads.
class PageSite {
  public:
    explicit PageSite(LeaderboardService& service);

    // GET / with its query (the text after '?').
    ApiReply front(std::string_view query, Deadline deadline);
    // GET /result/<id>
    ApiReply result(std::string_view id, Deadline deadline);
    // GET /processor?…
    ApiReply processor(std::string_view query, Deadline deadline);
    // GET /compare?…
    ApiReply compare(std::string_view query, Deadline deadline);

  private:
    using Ranking = std::shared_ptr<const RankingSplit>;

    // The page under key as of token, built by build when it is not kept yet.
    std::string cached(std::uint64_t token, const std::string& key,
                       const std::function<std::string()>& build);
    // One whole ranking (not only the first 100): the ranked processors, and those new or held
    // for review, whose names pages never list; as of token.
    Ranking full_ranking(std::uint64_t token, RankingType type, int score_version,
                         Deadline deadline);
    // The same, of the results made on one family of systems and thread count.
    std::vector<RankingRow> filtered_ranking(std::uint64_t token, RankingType type,
                                             int score_version, std::optional<OsFamily> os,
                                             std::optional<std::int32_t> threads,
                                             Deadline deadline);

    // Whether the processor of key is ranked in any ranking it has results in, so that its
    // name may be shown in public lists and pages (distributions: its results' rankings).
    bool is_public_processor(std::uint64_t token, const std::string& key,
                             const std::vector<ScoreDistribution>& distributions,
                             Deadline deadline);

    ApiReply front_from_memory(const FrontQuery& query, Deadline deadline);

    LeaderboardService& service_;
    std::mutex mutex_;
    std::uint64_t token_ = 0;
    PageCache pages_;
    std::map<std::pair<RankingType, int>, Ranking> rankings_;
};

}  // namespace quilvane
