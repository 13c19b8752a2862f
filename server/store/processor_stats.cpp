/*
 * Summarizes a processor's counted results by letting the database group, count and sort them. One
 * grouped query finds each score version and type with its count and best score; each group then
 * takes three more small queries for its percentiles, which use that count to find their place in
 * the sorted scores.
 */
#include "server/store/processor_stats.h"

#include <cmath>

namespace quilvane {

namespace {

// Shared by both statements so that the count and the ranks cover the same rows. It uses $1, so
// conditions added after it number from $2.
constexpr const char* kCounted = "cpu_name = $1 AND hidden = 0 AND outlier = 0 AND busy = 0";

// The p-th percentile of the group's scores, interpolated between the two nearest ranks as
// the rankings' own percentile does; two rows read.
double group_percentile(ISqlSession& session, const std::string& cpu, const ProcessorStats& group,
                        double p) {
    // With 5 scores and p = 0.9 the position is 3.6: the rows at offsets 3 and 4 are read, and
    // scores of 100 and 200 there give 100 + 100 * 0.6 = 160. count must be at least 1, as it is
    // unsigned and 0 - 1 would wrap; GROUP BY yields no empty group.
    const double position = p * static_cast<double>(group.count - 1);
    const auto below = static_cast<std::int64_t>(std::floor(position));
    static const std::string sql = std::string("SELECT score FROM submissions WHERE ") + kCounted +
                                   " AND score_version = $2 AND type = $3 ORDER BY score "
                                   "LIMIT 2 OFFSET $4";
    const auto rows =
        session.query(sql.c_str(), {cpu, static_cast<std::int64_t>(group.score_version),
                                    std::string(ranking_type_text(group.type)), below});
    if (rows.empty()) {
        return 0;
    }
    const double low = static_cast<double>(cell_integer(rows.front(), 0));
    // A single row comes back when the position is the last rank, as in a group of one; low then
    // stands for both.
    const double high = rows.size() > 1 ? static_cast<double>(cell_integer(rows.back(), 0)) : low;
    return low + (high - low) * (position - static_cast<double>(below));
}

}  // namespace

std::vector<ProcessorStats> processor_stats(ISqlSession& session, const std::string& cpu) {
    static const std::string sql =
        std::string("SELECT score_version, type, COUNT(*), MAX(score) FROM submissions WHERE ") +
        kCounted + " GROUP BY score_version, type ORDER BY score_version DESC, type DESC";
    std::vector<ProcessorStats> stats;
    for (const SqlRow& row : session.query(sql.c_str(), {cpu})) {
        const auto type = parse_ranking_type(cell_text(row, 1));
        if (!type) {
            continue;
        }
        ProcessorStats group;
        group.score_version = static_cast<int>(cell_integer(row, 0));
        group.type = *type;
        group.count = static_cast<std::size_t>(cell_integer(row, 2));
        group.best = static_cast<std::int32_t>(cell_integer(row, 3));
        // group_percentile reads the group's version, type and count, so these are set first.
        group.median = group_percentile(session, cpu, group, 0.5);
        group.p10 = group_percentile(session, cpu, group, 0.1);
        group.p90 = group_percentile(session, cpu, group, 0.9);
        stats.push_back(group);
    }
    return stats;
}

}  // namespace quilvane
