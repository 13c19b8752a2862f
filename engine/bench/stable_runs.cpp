/*
 * Decides when a repeated test has run often enough and which scores stand apart. should_stop()
 * relies on median_interval(), which picks two ranks from the sorted scores, and compares the
 * interval's relative width with the limit; outlier_positions() works independently from distances
 * to the median. Nothing is remembered between calls, so the caller passes the full list of scores
 * each time.
 */
#include "engine/bench/stable_runs.h"

#include <algorithm>
#include <cmath>

namespace quilvane {

double MedianInterval::half_width() const {
    if (!(median > 0.0)) {
        // An infinite width can never pass as stable, which covers a median of zero, below zero or
        // NaN.
        return INFINITY;
    }
    return std::max(median - low, high - median) / median;
}

double median_of(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::optional<MedianInterval> median_interval(std::vector<double> values) {
    const std::size_t n = values.size();
    // The largest j with P(B < j) <= 2.5 % for B ~ Binomial(n, 1/2); the interval
    // from the j-th to the (n - j + 1)-th smallest value then covers the median
    // with at least 95 %.
    double below = 0.0;                                   // P(B < j)
    double term = std::pow(0.5, static_cast<double>(n));  // P(B = j - 1), from j = 1
    std::size_t j = 0;
    // With n = 6 the first term is 1/64, about 1.6 %, and the second brings the sum to 7/64, so j
    // stays 1 and the interval runs from smallest to largest. With n = 9 the sum 10/512 still
    // fits, so j = 2 drops one value at each end. With n = 5 even 1/32 is too much.
    for (std::size_t k = 1; k <= n / 2; ++k) {
        below += term;
        if (below > 0.025) {
            break;
        }
        j = k;
        term = term * static_cast<double>(n - (k - 1)) / static_cast<double>(k);
    }
    if (j == 0) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    MedianInterval interval;
    interval.median = median_of(values);
    interval.low = values[j - 1];
    interval.high = values[n - j];
    return interval;
}

std::vector<std::size_t> outlier_positions(const std::vector<double>& values) {
    std::vector<std::size_t> positions;
    if (values.size() < 3) {
        return positions;  // with two values neither is "the rest"
    }
    const double median = median_of(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (const double v : values) {
        deviations.push_back(std::abs(v - median));
    }
    const double mad = median_of(deviations);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // For 100, 101, 102, 103, 120 the median is 102 and the median deviation 1, so only 120,
        // 18 away, exceeds the limit of 3.
        if (deviations[i] > kOutlierDeviations * mad) {
            positions.push_back(i);
        }
    }
    return positions;
}

std::optional<StopReason> should_stop(const std::vector<double>& scores, double seconds_used,
                                      double last_run_seconds, double limit_seconds) {
    const std::optional<MedianInterval> interval = median_interval(scores);
    // Tested first, so a tenth run that narrows the interval enough is reported as stable, not as
    // max_runs.
    if (interval && interval->half_width() <= kStableHalfWidth) {
        return StopReason::stable;
    }
    if (scores.size() >= kMaxAutoRuns) {
        return StopReason::max_runs;
    }
    if (seconds_used + last_run_seconds > limit_seconds) {
        return StopReason::time_limit;
    }
    return std::nullopt;
}

const char* stop_reason_text(StopReason reason) {
    switch (reason) {
        case StopReason::stable:
            return "stable";
        case StopReason::max_runs:
            return "max_runs";
        case StopReason::time_limit:
            return "time_limit";
    }
    return "";
}

}  // namespace quilvane
