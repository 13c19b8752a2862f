#pragma once

#include <string>
#include <vector>

#include "server/store/page_queries.h"
#include "server/store/result_tables.h"

namespace quilvane {

// Two results side by side.
struct ResultComparison {
    StoredResult a;
    StoredResult b;
};

// Two processors side by side: their distributions, matched by score version and type.
struct ProcessorComparison {
    std::string a;
    std::string b;
    std::vector<ScoreDistribution> a_distributions;
    std::vector<ScoreDistribution> b_distributions;
};

// Each figure of the two, with the ratio B / A.
std::string render_result_comparison(const ResultComparison& comparison);
std::string render_processor_comparison(const ProcessorComparison& comparison);

}  // namespace quilvane
