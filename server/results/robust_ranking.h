#pragma once

#include <cstddef>
#include <cstdint>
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
    // A result above factor × or below 1/factor × a ranked processor's figure is set aside.
    double outlier_factor = 2.0;
};

// The results of one processor from one network that count: their sum and number.
struct NetworkTotal {
    std::string cpu;
    std::string network;
    std::int64_t total_score = 0;
    std::int64_t runs = 0;
};

// One processor's figures from its networks' totals. Every network weighs once: its mean.
struct ProcessorFigure {
    std::string cpu;
    std::int64_t avg_score = 0;  // mean of the networks' means, truncated
    std::int64_t runs = 0;       // results that count
    std::size_t networks = 0;    // distinct networks among them
    double established = 0.0;    // median of the networks' means
};

// Totals in any order, one figure per processor in cpu order.
std::vector<ProcessorFigure> processor_figures(const std::vector<NetworkTotal>& totals);
// The figure of processor cpu from its networks' totals, none of them empty.
ProcessorFigure processor_figure(std::string cpu, const std::vector<const NetworkTotal*>& networks);

// A ranking split into the ranked processors (confirmed by enough networks or approved) and
// the new ones listed apart; each ordered by avg_score descending, then cpu by bytes, and
// cut to limit rows.
struct RankingSplit {
    std::vector<RankingRow> ranked;
    std::vector<RankingRow> newcomers;
};
RankingSplit split_ranking(const std::vector<NetworkTotal>& totals,
                           const std::set<std::string>& approved, int confirm_networks,
                           std::size_t limit);

// Whether a processor's figure is established, so that results far from it are set aside.
bool is_confirmed(const ProcessorFigure& figure, bool approved, int confirm_networks);
bool is_outlier(std::int64_t score, double established, double factor);

// The value below which a share p (0 to 1) of the sorted values lie, by linear
// interpolation between the nearest ranks; the values must not be empty.
double percentile(const std::vector<double>& sorted, double p);

}  // namespace quilvane
