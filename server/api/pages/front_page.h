#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "server/api/pages/page_query.h"
#include "server/results/ranking.h"
#include "server/store/page_queries.h"

namespace quilvane {

// A ranking row with its place in the whole ranking (a search shows places, not positions).
struct PlacedRow {
    std::size_t place = 0;
    RankingRow row;
};

// One page of the front page, read beforehand.
struct FrontPageView {
    FrontQuery query;
    std::vector<PlacedRow> single_core;  // the rows of this page
    std::vector<PlacedRow> multi_core;
    std::size_t single_matches = 0;  // rows in all that match the query
    std::size_t multi_matches = 0;
    // Shown on the first page without a search or filter only.
    std::vector<RankingRow> new_single_core;
    std::vector<RankingRow> new_multi_core;
    std::vector<ResultListRow> recent;
    std::optional<std::chrono::seconds> stale_for{};
};

// The rankings with a search box (processor name, operating system, thread count of the
// multi-core runs), paged by kRankingPageRows, the new processors and the recent results.
std::string render_front_page(const FrontPageView& view);

// The rows of one page of ranked, keeping those whose name matches search (by
// processor_search_key; empty matches all); matches is set to how many match in all.
std::vector<PlacedRow> page_of_ranking(const std::vector<RankingRow>& ranked,
                                       const std::string& search, std::size_t page,
                                       std::size_t& matches);

}  // namespace quilvane
