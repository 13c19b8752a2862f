#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/results/robust_ranking.h"
#include "server/results/submission.h"
#include "server/store/result_tables.h"
#include "server/store/sql_session.h"

namespace quilvane {

// What the public pages read, computed by the database with limits so that a processor with
// many results costs a few indexed statements and a bounded answer. "Counted" results are
// neither hidden, set aside nor busy; hidden results appear nowhere.

// The operating system families results are filtered by.
enum class OsFamily { windows, linux, macos, other };
// The family of a reported system name, by the form the program writes it in.
OsFamily os_family_of(std::string_view os_name);

// One line of a list of results.
struct ResultListRow {
    std::int64_t id = 0;
    std::string created_at;
    std::string cpu_name;
    RankingType type = RankingType::single;
    std::int32_t score = 0;
    std::int32_t threads = 0;
    int score_version = kUnversioned;
    std::optional<std::string> os_name;
    bool busy = false;
    bool set_aside = false;
};

// Scores counted in equal bins from low to high (both included): bin i holds the scores s
// with (s - low) * bins / (high - low + 1) == i.
struct ScoreBins {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::vector<std::int64_t> counts;
};

// One processor's results of one score version and type.
struct ScoreDistribution {
    int score_version = kUnversioned;
    RankingType type = RankingType::single;
    std::int64_t counted = 0;
    std::int64_t set_aside = 0;
    std::int64_t busy = 0;  // busy and not set aside
    // Of the counted results; zero while none count.
    double p10 = 0;
    double median = 0;
    double p90 = 0;
    std::int64_t best = 0;
    double median_threads = 0;
    ScoreBins bins;
};

// In the functions below, cpu is a processor name's key (processor_name_key): the results of
// every spelling of one processor.

// Per score version (newest first) and type (single first), with bins counted bins each.
std::vector<ScoreDistribution> score_distributions(ISqlSession& session, const std::string& cpu,
                                                   std::size_t bins);
// One of them; nullopt when cpu has no visible result of that version and type.
std::optional<ScoreDistribution> score_distribution(ISqlSession& session, const std::string& cpu,
                                                    RankingType type, int score_version,
                                                    std::size_t bins);

// Of cpu's counted results of a version and type: how many, and how many score below score.
struct ScoresBelow {
    std::int64_t below = 0;
    std::int64_t total = 0;
};
ScoresBelow counted_scores_below(ISqlSession& session, const std::string& cpu, RankingType type,
                                 int score_version, std::int64_t score);

// The systems cpu's visible results were made on, most results first, at most limit.
struct SystemSeen {
    std::string os_name;
    std::int64_t results = 0;
};
std::vector<SystemSeen> systems_seen(ISqlSession& session, const std::string& cpu,
                                     std::size_t limit);

// cpu's visible results, newest first, from offset on; and how many there are.
std::vector<ResultListRow> newest_results_of(ISqlSession& session, const SqlDialect& dialect,
                                             const std::string& cpu, std::size_t limit,
                                             std::size_t offset);
std::int64_t visible_result_count(ISqlSession& session, const std::string& cpu);

// The newest visible results of every processor, at most limit.
std::vector<ResultListRow> newest_visible_results(ISqlSession& session, const SqlDialect& dialect,
                                                  std::size_t limit);

// The totals a ranking is made from (processors by key), of the results made on one family of
// systems and (when given) with one thread count.
std::vector<NetworkTotal> filtered_network_totals(ISqlSession& session, RankingType type,
                                                  int score_version,
                                                  std::optional<OsFamily> os_family,
                                                  std::optional<std::int32_t> threads);

}  // namespace quilvane
