#include "server/results/ranking.h"

#include <nlohmann/json.hpp>

namespace quilvane {

std::string ranking_json(const std::vector<RankingRow>& rows) {
    nlohmann::json list = nlohmann::json::array();
    for (const RankingRow& row : rows) {
        list.push_back({{"cpu", row.cpu}, {"avg_score", row.avg_score}, {"runs", row.runs}});
    }
    // Stored names were checked on the way in; replacing rather than throwing keeps a damaged
    // row from taking the whole ranking down.
    return nlohmann::json{{"leaderboard", std::move(list)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quilvane
