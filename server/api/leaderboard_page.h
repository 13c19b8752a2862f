#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/results/ranking.h"

namespace quilvane {

// Text made safe for HTML element content and quoted attribute values.
std::string escape_html(std::string_view text);

// Text made safe as one query value: everything but unreserved characters percent-encoded.
std::string url_encode(std::string_view text);

// The shared frame of every page: head, style and header; then page_end closes it.
std::string page_start(std::string_view title);
std::string page_end();

// What the public page shows for one score version.
struct LeaderboardPageData {
    int score_version = 0;
    std::vector<RankingRow> single_core;
    std::vector<RankingRow> multi_core;
    std::vector<RankingRow> new_single_core;
    std::vector<RankingRow> new_multi_core;
    // Set when the database could not be reached and the rankings are the ones read that long
    // ago.
    std::optional<std::chrono::seconds> stale_for{};
};

// The public page: both rankings side by side in the application's dark look, links to the
// other score versions, the number of processors not yet confirmed or reviewed (never their
// names), and the export.
// Holds no script; every name is escaped.
std::string render_leaderboard_page(const LeaderboardPageData& data);
// The newest score version's rankings alone.
std::string render_leaderboard_page(const std::vector<RankingRow>& single_core,
                                    const std::vector<RankingRow>& multi_core);

}  // namespace quilvane
