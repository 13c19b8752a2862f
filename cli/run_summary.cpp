/*
 * Sorts its own copy of the scores to read off minimum, maximum and median, then gets mean and
 * population variance in two passes; an empty list gives a summary of zeros.
 */
#include "cli/run_summary.h"

#include <algorithm>
#include <cmath>

namespace quilvane {

RunSummary summarize_scores(std::vector<std::int32_t> scores) {
    RunSummary s;
    if (scores.empty()) {
        return s;
    }
    std::sort(scores.begin(), scores.end());
    const std::size_t n = scores.size();
    s.min = scores.front();
    s.max = scores.back();
    // Scores 10, 20, 40, 50 give (20 + 40) / 2 = 30; adding as doubles keeps a half and can't
    // overflow.
    s.median =
        n % 2 == 1 ? scores[n / 2] : (double(scores[n / 2 - 1]) + double(scores[n / 2])) / 2.0;
    double mean = 0.0;
    for (const auto v : scores) {
        mean += v;
    }
    mean /= double(n);
    double variance = 0.0;
    for (const auto v : scores) {
        variance += (v - mean) * (v - mean);
    }
    variance /= double(n);
    s.coefficient_of_variation = mean > 0.0 ? std::sqrt(variance) / mean : 0.0;
    return s;
}

}  // namespace quilvane
