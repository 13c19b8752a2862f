#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace quilvane {

// The rule of `run --runs auto`: repeat a test until the median of its scores is
// known to within ±1 %, naming the runs that lie far from the rest.

inline constexpr double kStableHalfWidth = 0.01;  // of the median
inline constexpr std::size_t kMaxAutoRuns = 10;
inline constexpr double kOutlierDeviations = 3.0;  // median absolute deviations

// A distribution-free 95 % confidence interval of the median: the pair of order
// statistics whose binomial coverage is at least 95 %. Runs of a benchmark are not
// normally distributed (a slow first run, a burst of other load), so no shape is
// assumed. Fewer than six values cannot give one.
struct MedianInterval {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
    // The larger distance from the median to an end, over the median.
    double half_width() const;
};
std::optional<MedianInterval> median_interval(std::vector<double> values);

// The median of the values (0 for none).
double median_of(std::vector<double> values);

// Positions of the values more than three median absolute deviations from the
// median; when most values agree exactly (deviation 0), any other value.
std::vector<std::size_t> outlier_positions(const std::vector<double>& values);

enum class StopReason { stable, max_runs, time_limit };

// Whether to stop after the runs so far, whose scores are `scores` and which took
// `seconds_used` together with the last one lasting `last_run_seconds`: stop once the
// interval is within ±1 %, at ten runs, or when another run like the last would end
// past `limit_seconds`. Nothing: run again.
std::optional<StopReason> should_stop(const std::vector<double>& scores, double seconds_used,
                                      double last_run_seconds, double limit_seconds);

const char* stop_reason_text(StopReason reason);

}  // namespace quilvane
