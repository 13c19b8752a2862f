#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quilvane {

// Rows a ranking holds at most.
inline constexpr std::size_t kMaxRankingRows = 100;

// One processor's line in a ranking: the mean of its scores, truncated, and how many
// submissions went into it.
struct RankingRow {
    std::string cpu;
    std::int64_t avg_score = 0;
    std::int64_t runs = 0;

    bool operator==(const RankingRow&) const = default;
};

// {"leaderboard":[{"avg_score":…,"cpu":…,"runs":…},…]}, rows in the order given.
std::string ranking_json(const std::vector<RankingRow>& rows);

}  // namespace quilvane
