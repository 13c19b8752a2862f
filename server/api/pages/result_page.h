#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/store/page_queries.h"
#include "server/store/result_tables.h"

namespace quilvane {

// Where a processor stands in its ranking.
struct RankPlace {
    std::size_t position = 0;  // 1 for the first
    std::size_t of = 0;        // processors ranked
    std::int64_t figure = 0;   // the processor's ranked score
};

// Everything the page of one result shows, read beforehand.
struct ResultPageView {
    StoredResult result;
    std::optional<RankPlace> rank;  // absent while the processor is not ranked
    ScoresBelow scores_below;       // among the processor's counted results of that ranking
    std::optional<ScoreDistribution> distribution;
    bool awaiting_review = false;
};

// The page of one result: the score large with its type, version and validity, where it
// stands, a histogram of its processor's results with this one marked, the run's facts in
// words, its flags, and links onwards. Never shows the machine's id.
std::string render_result_page(const ResultPageView& view);

}  // namespace quilvane
