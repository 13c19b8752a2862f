/*
 * Turns score sums per network into one figure per processor and sorts the processors into ranked,
 * newcomer and held rows. split_ranking gets its figures from processor_figures, which merges the
 * totals by processor and network group and passes each processor's groups to figure_of_groups;
 * processor_figure takes the same path for a single processor. Because the median runs over group
 * means, a group with a thousand runs weighs no more than one with a single run.
 */
#include "server/results/robust_ranking.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "server/results/network_group.h"

namespace quilvane {

namespace {

// Sums are merged before dividing, so within a group each run weighs the same, whichever of its
// networks sent it.
struct GroupTotal {
    std::int64_t total_score = 0;
    std::int64_t runs = 0;
};

// The figure from one processor's totals per network group.
ProcessorFigure figure_of_groups(std::string cpu, const std::map<std::string, GroupTotal>& groups) {
    ProcessorFigure figure{std::move(cpu), 0, 0, groups.size(), 0.0};
    std::vector<double> means;
    means.reserve(groups.size());
    for (const auto& [group, total] : groups) {
        figure.runs += total.runs;
        // runs must not be zero here: processor_figures skips such totals, while processor_figure
        // relies on its caller for that.
        means.push_back(static_cast<double>(static_cast<long double>(total.total_score) /
                                            static_cast<long double>(total.runs)));
    }
    std::sort(means.begin(), means.end());
    // Means of 100, 200 and 900 give 200, so one extreme group hardly moves the figure; 100 and
    // 201 give 150.5, shown as 150.
    figure.established = percentile(means, 0.5);
    // Integer division keeps a single network's mean exact, as the plain average was.
    figure.avg_score = groups.size() == 1
                           ? groups.begin()->second.total_score / groups.begin()->second.runs
                           : static_cast<std::int64_t>(figure.established);
    return figure;
}

}  // namespace

double percentile(const std::vector<double>& sorted, double p) {
    // For 10, 20, 30, 40 and p = 0.25 the position is 0.75, giving 10 + 10 * 0.75 = 17.5. With no
    // values, size() - 1 would wrap around to a huge index.
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At p = 1 below is already the last index; the minimum keeps above from running past the end.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

ProcessorFigure processor_figure(std::string cpu, const std::vector<const NetworkTotal*>& networks,
                                 const SubmitPolicy& policy) {
    std::map<std::string, GroupTotal> groups;
    for (const NetworkTotal* total : networks) {
        GroupTotal& group = groups[network_group(total->network, policy.confirm_prefix_v4,
                                                 policy.confirm_prefix_v6)];
        group.total_score += total->total_score;
        group.runs += total->runs;
    }
    return figure_of_groups(std::move(cpu), groups);
}

std::vector<ProcessorFigure> processor_figures(const std::vector<NetworkTotal>& totals,
                                               const SubmitPolicy& policy) {
    // Many processors share networks: each network is parsed once.
    std::unordered_map<std::string, std::string> group_of;
    std::map<std::string, std::map<std::string, GroupTotal>> by_cpu;
    for (const NetworkTotal& total : totals) {
        if (total.runs <= 0) {
            continue;
        }
        // try_emplace puts in an empty group for a network not met before, and only then is it
        // worked out.
        auto [known, added] = group_of.try_emplace(total.network);
        if (added) {
            known->second =
                network_group(total.network, policy.confirm_prefix_v4, policy.confirm_prefix_v6);
        }
        GroupTotal& group = by_cpu[total.cpu][known->second];
        group.total_score += total.total_score;
        group.runs += total.runs;
    }
    std::vector<ProcessorFigure> figures;
    figures.reserve(by_cpu.size());
    for (const auto& [cpu, groups] : by_cpu) {
        figures.push_back(figure_of_groups(cpu, groups));
    }
    return figures;
}

bool is_confirmed(const ProcessorFigure& figure, bool approved, int confirm_networks) {
    // A setting of zero or less still asks for one network.
    return approved || figure.networks >= static_cast<std::size_t>(std::max(confirm_networks, 1));
}

bool is_outlier(std::int64_t score, double established, double window_percent) {
    // With an established figure of 1000 and a window of 30, scores from 700 to 1300 pass, both
    // ends included. Without a positive figure nothing is an outlier.
    const auto value = static_cast<double>(score);
    const double window = established * window_percent / 100.0;
    return established > 0 && (value > established + window || value < established - window);
}

bool exceeds_single_core_bound(std::int64_t score, std::int32_t threads, double single_core) {
    // A single-core figure of 1000 allows 4 threads up to 6000; a figure of 0 sets no bound.
    return single_core > 0 &&
           static_cast<double>(score) > single_core * threads * kMultiCoreAllowance;
}

RankingSplit split_ranking(const std::vector<NetworkTotal>& totals, const RankingNames& names,
                           const SubmitPolicy& policy, std::size_t limit) {
    struct Candidate {
        RankingRow row;
        bool approved = false;
    };
    RankingSplit split;
    std::vector<Candidate> confirmed;
    for (const ProcessorFigure& figure : processor_figures(totals, policy)) {
        // Figures carry the key; a key without a recorded spelling is shown as it is.
        const auto spelling = names.spellings.find(figure.cpu);
        RankingRow row{spelling == names.spellings.end() ? figure.cpu : spelling->second,
                       figure.avg_score, figure.runs};
        const bool approved = names.approved.contains(figure.cpu);
        if (is_confirmed(figure, approved, policy.confirm_networks)) {
            confirmed.push_back({std::move(row), approved});
        } else {
            split.newcomers.push_back(std::move(row));
        }
    }
    const auto order = [](const RankingRow& a, const RankingRow& b) {
        return a.avg_score != b.avg_score ? a.avg_score > b.avg_score : a.cpu < b.cpu;
    };
    // The loop below fills places from the best down, so the order must stand before it starts.
    std::sort(confirmed.begin(), confirmed.end(),
              [&](const Candidate& a, const Candidate& b) { return order(a.row, b.row); });
    // A young ranking is ranked by confirmation alone; in a grown one, a name nobody approved
    // does not take one of the first places by its networks' word.
    const auto review_top = static_cast<std::size_t>(std::max(policy.review_top, 0));
    const bool grown = review_top > 0 && confirmed.size() > review_top;
    for (Candidate& candidate : confirmed) {
        // A held name takes up no place, since only ranked rows are counted. With review_top 2
        // and, best first, unapproved A, approved B and C, unapproved D, A is held and B, C and D
        // are ranked.
        if (grown && !candidate.approved && split.ranked.size() < review_top) {
            split.held.push_back(std::move(candidate.row));
        } else {
            split.ranked.push_back(std::move(candidate.row));
        }
    }
    for (auto* rows : {&split.ranked, &split.newcomers, &split.held}) {
        // Newcomers arrive in key order and need this sort; cutting only afterwards keeps the best
        // rows.
        std::sort(rows->begin(), rows->end(), order);
        if (rows->size() > limit) {
            rows->resize(limit);
        }
    }
    return split;
}

}  // namespace quilvane
