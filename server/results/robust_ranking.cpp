#include "server/results/robust_ranking.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quilvane {

double percentile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

ProcessorFigure processor_figure(std::string cpu,
                                 const std::vector<const NetworkTotal*>& networks) {
    ProcessorFigure figure{std::move(cpu), 0, 0, networks.size(), 0.0};
    std::vector<double> means;
    means.reserve(networks.size());
    // Integer sums keep a single network's mean exact, as the plain average was.
    std::int64_t single_total = 0;
    long double sum_of_means = 0;
    for (const NetworkTotal* total : networks) {
        figure.runs += total->runs;
        single_total = total->total_score;
        const long double mean =
            static_cast<long double>(total->total_score) / static_cast<long double>(total->runs);
        sum_of_means += mean;
        means.push_back(static_cast<double>(mean));
    }
    figure.avg_score =
        networks.size() == 1
            ? single_total / figure.runs
            : static_cast<std::int64_t>(sum_of_means / static_cast<long double>(networks.size()));
    std::sort(means.begin(), means.end());
    figure.established = percentile(means, 0.5);
    return figure;
}

std::vector<ProcessorFigure> processor_figures(const std::vector<NetworkTotal>& totals) {
    std::map<std::string, std::vector<const NetworkTotal*>> by_cpu;
    for (const NetworkTotal& total : totals) {
        if (total.runs > 0) {
            by_cpu[total.cpu].push_back(&total);
        }
    }
    std::vector<ProcessorFigure> figures;
    figures.reserve(by_cpu.size());
    for (const auto& [cpu, networks] : by_cpu) {
        figures.push_back(processor_figure(cpu, networks));
    }
    return figures;
}

bool is_confirmed(const ProcessorFigure& figure, bool approved, int confirm_networks) {
    return approved || figure.networks >= static_cast<std::size_t>(std::max(confirm_networks, 1));
}

bool is_outlier(std::int64_t score, double established, double factor) {
    const auto value = static_cast<double>(score);
    return established > 0 && (value > established * factor || value * factor < established);
}

RankingSplit split_ranking(const std::vector<NetworkTotal>& totals,
                           const std::set<std::string>& approved, int confirm_networks,
                           std::size_t limit) {
    RankingSplit split;
    for (const ProcessorFigure& figure : processor_figures(totals)) {
        RankingRow row{figure.cpu, figure.avg_score, figure.runs};
        if (is_confirmed(figure, approved.contains(figure.cpu), confirm_networks)) {
            split.ranked.push_back(std::move(row));
        } else {
            split.newcomers.push_back(std::move(row));
        }
    }
    const auto order = [](const RankingRow& a, const RankingRow& b) {
        return a.avg_score != b.avg_score ? a.avg_score > b.avg_score : a.cpu < b.cpu;
    };
    for (auto* rows : {&split.ranked, &split.newcomers}) {
        std::sort(rows->begin(), rows->end(), order);
        if (rows->size() > limit) {
            rows->resize(limit);
        }
    }
    return split;
}

}  // namespace quilvane
