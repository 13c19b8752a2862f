#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/store/page_queries.h"

namespace quilvane {

// Everything the page of one processor shows, read beforehand.
struct ProcessorPageView {
    std::string cpu;
    std::vector<ScoreDistribution> distributions;  // newest version first, single first
    std::vector<SystemSeen> systems;
    std::vector<ResultListRow> newest;  // one page of its results, newest first
    std::int64_t result_count = 0;      // visible results in all
    std::size_t page = 1;
};

// The page of one processor: per score version and type a histogram with its median and
// percentiles, the counts of set-aside and busy runs, multi- against single-core scaling,
// the systems seen, and its newest results linked, paged.
std::string render_processor_page(const ProcessorPageView& view);

// A table of results linking to their pages; with_processor adds the name column.
std::string result_list_table(const std::vector<ResultListRow>& rows, bool with_processor);

}  // namespace quilvane
