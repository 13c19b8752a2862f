#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/results/submission.h"
#include "server/store/sql_session.h"

namespace quilvane {

// One processor's counted results of one score version and type.
struct ProcessorStats {
    int score_version = 0;
    RankingType type = RankingType::single;
    std::size_t count = 0;
    double median = 0;
    double p10 = 0;
    double p90 = 0;
    std::int32_t best = 0;
};

// Per score version (newest first) and type (single first), over the results that count
// (not hidden, set aside or busy). Computed by the database: a few rows are read whatever
// the number of results, so a name flooded with results costs a page no memory.
std::vector<ProcessorStats> processor_stats(ISqlSession& session, const std::string& cpu);

}  // namespace quilvane
