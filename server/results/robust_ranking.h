#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/results/ranking.h"

namespace quilvane {

// How the service guards its rankings. The defaults are the safe public settings.
struct SubmitPolicy {
    // Distinct networks whose results a processor name needs before it is ranked (unless the
    // operator approved it).
    int confirm_networks = 3;
    // New processor names one network may introduce in 24 hours; 0 switches the cap off.
    int new_names_per_network_per_day = 3;
    // Once a processor is ranked, a result more than this many per cent above or below its
    // established figure is set aside.
    double window_percent = 30.0;
    // The networks that confirm a name and weigh once in a figure: results from one IPv4
    // /confirm_prefix_v4 or IPv6 /confirm_prefix_v6 count as one network.
    int confirm_prefix_v4 = 16;
    int confirm_prefix_v6 = 48;
    // In a ranking that holds this many processors already, a name the operator has not
    // approved whose figure would place it among the first review_top waits for approval;
    // 0 never holds a name.
    int review_top = 10;
};

// A multi-core result may reach its processor's own single-core figure × threads × this.
// Per thread a multi-core run is no faster than a single-core one: a second logical
// processor of an SMT core adds a fraction of a core, and turbo clocks run higher with one
// core busy. Measured here, 2 threads on 2 cores gave 1.02 × the single-core figure per
// thread (46.9 s against 95.6 s), and two single-core runs of one machine differed by up to
// 23 % on a busy host; the figure is also the median of many machines that share a name.
// 1.5 covers that spread without letting a claimed thread count lift the bound.
inline constexpr double kMultiCoreAllowance = 1.5;

// The results of one processor from one network that count: their sum and number.
struct NetworkTotal {
    std::string cpu;
    std::string network;
    std::int64_t total_score = 0;
    std::int64_t runs = 0;
};

// One processor's figures from its networks' totals. Every network (grouped as the policy
// says) weighs once: the median of the networks' means.
struct ProcessorFigure {
    std::string cpu;
    std::int64_t avg_score = 0;  // the median, truncated (one network: its exact mean)
    std::int64_t runs = 0;       // results that count
    std::size_t networks = 0;    // distinct networks among them
    double established = 0.0;    // median of the networks' means
};

// Totals in any order, one figure per processor in cpu order.
std::vector<ProcessorFigure> processor_figures(const std::vector<NetworkTotal>& totals,
                                               const SubmitPolicy& policy);
// The figure of processor cpu from its networks' totals, none of them empty.
ProcessorFigure processor_figure(std::string cpu, const std::vector<const NetworkTotal*>& networks,
                                 const SubmitPolicy& policy);

// What a ranking shows of its processors' keys: the spelling first seen or approved for
// each, and which the operator approved.
struct RankingNames {
    std::map<std::string, std::string> spellings;
    std::set<std::string> approved;
};

// A ranking split into the ranked processors (confirmed by enough networks or approved),
// the new ones not yet confirmed, and the names held for the operator's review (see
// SubmitPolicy::review_top); each ordered by avg_score descending, then name by bytes, and
// cut to limit rows. Rows carry the names' spellings.
struct RankingSplit {
    std::vector<RankingRow> ranked;
    std::vector<RankingRow> newcomers;
    std::vector<RankingRow> held;
};
RankingSplit split_ranking(const std::vector<NetworkTotal>& totals, const RankingNames& names,
                           const SubmitPolicy& policy, std::size_t limit);

// Whether a processor's figure is established, so that results far from it are set aside.
bool is_confirmed(const ProcessorFigure& figure, bool approved, int confirm_networks);
// Whether score lies outside window_percent around the established figure.
bool is_outlier(std::int64_t score, double established, double window_percent);
// Whether a multi-core score of threads exceeds what the single-core figure allows.
bool exceeds_single_core_bound(std::int64_t score, std::int32_t threads, double single_core);

// The value below which a share p (0 to 1) of the sorted values lie, by linear
// interpolation between the nearest ranks; the values must not be empty.
double percentile(const std::vector<double>& sorted, double p);

}  // namespace quilvane
