#pragma once

#include <cstdint>
#include <vector>

namespace quilvane {

// The spread of the scores of repeated runs of one mode.
struct RunSummary {
    double median = 0.0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    double coefficient_of_variation = 0.0;  // population standard deviation / mean
};

RunSummary summarize_scores(std::vector<std::int32_t> scores);

}  // namespace quilvane
