/*
 * Builds and runs the queries behind the result pages: score distributions, lists of results,
 * systems seen and filtered totals. A distribution takes several queries: one groups the visible
 * results by score version and type, then each group with counted results gets its percentiles and
 * its histogram. Results that are hidden, outliers or busy stay out of the statistics, while the
 * lists leave out the hidden ones alone. SQL texts are joined from fixed pieces and values travel
 * as parameters, so the number of distinct texts stays small.
 */
#include "server/store/page_queries.h"

#include <cmath>
#include <mutex>
#include <set>

namespace quilvane {

namespace {

// The group query repeats this rule in its CASE expressions. The two must change together, or the
// counts would no longer fit the percentiles taken over the same results.
constexpr const char* kCounted = "hidden = 0 AND outlier = 0 AND busy = 0";
// Uses $1 to $3 in the order ranking_key fills them, so a query that adds values of its own starts
// at $4.
constexpr const char* kOneRanking = "cpu_key = $1 AND type = $2 AND score_version = $3";

// SQL put together at run time, kept at a stable address for the life of the process, as
// the sessions prepare each statement once per text and find it by that address.
const char* interned(std::string sql) {
    static std::mutex mutex;
    // A set does not move its elements when it grows, so the returned pointers stay valid. Nothing
    // is ever removed, which is why a value such as a processor name must not be written into the
    // SQL.
    static std::set<std::string> texts;
    const std::lock_guard lock(mutex);
    return texts.insert(std::move(sql)).first->c_str();
}

std::vector<SqlValue> ranking_key(const std::string& cpu, RankingType type, int score_version) {
    return {cpu, std::string(ranking_type_text(type)), static_cast<std::int64_t>(score_version)};
}

// The value below which a share p of the counted values of column lie, interpolating between
// the two nearest ranks; the database sorts and hands back two rows.
double counted_percentile(ISqlSession& session, const char* column, const std::string& cpu,
                          RankingType type, int score_version, std::int64_t count, double p) {
    // Ranks count from 0. With 5 values and p = 0.9 the rank is 3.6, so the fourth and fifth
    // values are read and the result lies 0.6 of the way from one to the other.
    const double rank = p * static_cast<double>(count - 1);
    const auto lower = static_cast<std::int64_t>(std::floor(rank));
    auto parameters = ranking_key(cpu, type, score_version);
    parameters.emplace_back(lower);
    const auto rows = session.query(
        interned(std::string("SELECT ") + column + " FROM submissions WHERE " + kOneRanking +
                 " AND " + kCounted + " ORDER BY " + column + " LIMIT 2 OFFSET $4"),
        parameters);
    if (rows.empty()) {
        return 0;
    }
    const double low = cell_real(rows.front(), 0);
    // A single value has no upper neighbour, so it stands in for both ends.
    const double high = rows.size() > 1 ? cell_real(rows.back(), 0) : low;
    return low + (high - low) * (rank - static_cast<double>(lower));
}

// Splits low to high, both included, into equal bins by integer arithmetic. For 100 to 199 in 10
// bins, a score of 100 gives 0 * 10 / 100 = bin 0 and 199 gives 99 * 10 / 100 = bin 9.
ScoreBins count_bins(ISqlSession& session, const std::string& cpu, RankingType type,
                     int score_version, std::int64_t low, std::int64_t high, std::size_t bins) {
    ScoreBins result{low, high, std::vector<std::int64_t>(bins, 0)};
    auto parameters = ranking_key(cpu, type, score_version);
    parameters.emplace_back(low);
    parameters.emplace_back(static_cast<std::int64_t>(bins));
    // Without the + 1 the highest score would fall one past the last bin, and a range of one
    // single score would divide by zero.
    parameters.emplace_back(high - low + 1);
    // Scores go up to 2^31 - 1, so the product is taken in 64 bits.
    const auto rows = session.query(
        interned(std::string("SELECT (CAST(score AS BIGINT) - $4) * $5 / $6 AS bin, COUNT(*) "
                             "FROM submissions WHERE ") +
                 kOneRanking + " AND " + kCounted + " GROUP BY bin"),
        parameters);
    // Empty bins have no row in the answer and keep the zero they started with.
    for (const SqlRow& row : rows) {
        const std::int64_t bin = cell_integer(row, 0);
        // A score above high would give a number past the last bin, so the number is checked
        // before it is used as an index.
        if (bin >= 0 && bin < static_cast<std::int64_t>(bins)) {
            result.counts[static_cast<std::size_t>(bin)] += cell_integer(row, 1);
        }
    }
    return result;
}

// The rest of a distribution once its counts and range are read.
void complete_distribution(ISqlSession& session, const std::string& cpu, std::size_t bins,
                           ScoreDistribution& d, std::int64_t low) {
    // With nothing counted there is no range or rank to work from, so the percentiles and bins
    // keep their initial values.
    if (d.counted == 0) {
        return;
    }
    d.p10 = counted_percentile(session, "score", cpu, d.type, d.score_version, d.counted, 0.1);
    d.median = counted_percentile(session, "score", cpu, d.type, d.score_version, d.counted, 0.5);
    d.p90 = counted_percentile(session, "score", cpu, d.type, d.score_version, d.counted, 0.9);
    d.median_threads =
        counted_percentile(session, "threads", cpu, d.type, d.score_version, d.counted, 0.5);
    d.bins = count_bins(session, cpu, d.type, d.score_version, low, d.best, bins);
}

// read_groups takes these columns by position, 0 to 6. The three sums do not overlap, as a result
// that is both an outlier and busy counts as an outlier: 7 plain results, 2 outliers of which one
// is busy, and 1 merely busy give 7, 2 and 1. A CASE without ELSE yields NULL, which MIN and MAX
// skip. The caller adds the hidden = 0 condition.
constexpr const char* kGroupColumns =
    "score_version, type, "
    "SUM(CASE WHEN outlier = 0 AND busy = 0 THEN 1 ELSE 0 END), "
    "SUM(CASE WHEN outlier = 1 THEN 1 ELSE 0 END), "
    "SUM(CASE WHEN busy = 1 AND outlier = 0 THEN 1 ELSE 0 END), "
    "MIN(CASE WHEN outlier = 0 AND busy = 0 THEN score END), "
    "MAX(CASE WHEN outlier = 0 AND busy = 0 THEN score END) FROM submissions ";

// Runs further queries for every group that has counted results, so the cost grows with the number
// of score versions and types a processor has.
std::vector<ScoreDistribution> read_groups(ISqlSession& session, const std::string& cpu,
                                           std::size_t bins, const std::vector<SqlRow>& rows) {
    std::vector<ScoreDistribution> result;
    for (const SqlRow& row : rows) {
        ScoreDistribution d;
        d.score_version = static_cast<int>(cell_integer(row, 0));
        d.type = parse_ranking_type(cell_text(row, 1)).value_or(RankingType::multi);
        d.counted = cell_integer(row, 2);
        d.set_aside = cell_integer(row, 3);
        d.busy = cell_integer(row, 4);
        d.best = cell_integer(row, 6);
        // The lowest counted score is passed on separately as the start of the histogram; the
        // highest is already in d.best.
        complete_distribution(session, cpu, bins, d, cell_integer(row, 5));
        result.push_back(std::move(d));
    }
    return result;
}

// The column order is fixed by read_list, which reads by index. Only the form of the creation time
// depends on the dialect.
std::string list_columns(const SqlDialect& dialect) {
    return std::string("SELECT id, ") + dialect.created_at_text +
           ", cpu_name, type, score, threads, score_version, os_name, busy, outlier "
           "FROM submissions ";
}

std::vector<ResultListRow> read_list(const std::vector<SqlRow>& rows) {
    std::vector<ResultListRow> list;
    list.reserve(rows.size());
    for (const SqlRow& row : rows) {
        ResultListRow r;
        r.id = cell_integer(row, 0);
        r.created_at = cell_text(row, 1);
        r.cpu_name = cell_text(row, 2);
        // A type text that does not parse is shown as multi, as in read_groups.
        r.type = parse_ranking_type(cell_text(row, 3)).value_or(RankingType::multi);
        r.score = static_cast<std::int32_t>(cell_integer(row, 4));
        r.threads = static_cast<std::int32_t>(cell_integer(row, 5));
        r.score_version = static_cast<int>(cell_integer(row, 6));
        r.os_name = row.at(7);
        r.busy = cell_integer(row, 8) != 0;
        r.set_aside = cell_integer(row, 9) != 0;
        list.push_back(std::move(r));
    }
    return list;
}

// The same rule as os_family_of as an SQL condition. Prefixes are compared exactly in both
// databases; LIKE differs in case between them, which only the kernel's mark, written by the
// program itself, is left to.
std::string os_family_sql(OsFamily family) {
    constexpr const char* kWindows = "substr(os_name, 1, 7) = 'Windows'";
    constexpr const char* kMac = "substr(os_name, 1, 5) = 'macOS'";
    constexpr const char* kLinux = "os_name LIKE '%(Kernel %'";
    switch (family) {
        case OsFamily::windows:
            return kWindows;
        case OsFamily::macos:
            return kMac;
        case OsFamily::linux:
            // os_family_of tests Windows and macOS first, so a name that starts with either and
            // also holds the kernel mark must not count as Linux here.
            return std::string("(") + kLinux + " AND NOT " + kWindows + " AND NOT " + kMac + ")";
        case OsFamily::other:
            break;
    }
    // Comparing a NULL name gives NULL, not true, so results without a name need their own test to
    // land in this family. The outer brackets keep the OR together when the caller joins the
    // condition with AND.
    return std::string("(os_name IS NULL OR NOT (") + kWindows + " OR " + kMac + " OR " + kLinux +
           "))";
}

}  // namespace

// The program writes "Windows 11 Pro 23H2 (Build 22631)" on Windows, the distribution's name
// and "(Kernel …)" on Linux, and "macOS …" on a Mac.
OsFamily os_family_of(std::string_view os_name) {
    if (os_name.starts_with("Windows")) {
        return OsFamily::windows;
    }
    if (os_name.starts_with("macOS")) {
        return OsFamily::macos;
    }
    if (os_name.find("(Kernel ") != std::string_view::npos) {
        return OsFamily::linux;
    }
    return OsFamily::other;
}

std::vector<ScoreDistribution> score_distributions(ISqlSession& session, const std::string& cpu,
                                                   std::size_t bins) {
    // "single" sorts after "multi", and comes first.
    const auto rows =
        session.query(interned(std::string("SELECT ") + kGroupColumns +
                               "WHERE cpu_key = $1 AND hidden = 0 GROUP BY score_version, type "
                               "ORDER BY score_version DESC, type DESC"),
                      {cpu});
    return read_groups(session, cpu, bins, rows);
}

std::optional<ScoreDistribution> score_distribution(ISqlSession& session, const std::string& cpu,
                                                    RankingType type, int score_version,
                                                    std::size_t bins) {
    // "single" sorts after "multi", and comes first.
    const auto rows =
        session.query(interned(std::string("SELECT ") + kGroupColumns + "WHERE " + kOneRanking +
                               " AND hidden = 0 GROUP BY score_version, type"),
                      ranking_key(cpu, type, score_version));
    auto groups = read_groups(session, cpu, bins, rows);
    // Type and version are fixed, so there is at most one group. None means no visible result at
    // all; a ranking whose visible results are all outliers or busy still returns a distribution,
    // with counted at 0.
    if (groups.empty()) {
        return std::nullopt;
    }
    return std::move(groups.front());
}

// Equal scores are not below: for 200 among 100, 200, 200 and 300 the answer is 1 of 4.
ScoresBelow counted_scores_below(ISqlSession& session, const std::string& cpu, RankingType type,
                                 int score_version, std::int64_t score) {
    auto parameters = ranking_key(cpu, type, score_version);
    parameters.emplace_back(score);
    const auto rows = session.query(
        interned(std::string("SELECT COUNT(*), SUM(CASE WHEN score < $4 THEN 1 ELSE 0 END) "
                             "FROM submissions WHERE ") +
                 kOneRanking + " AND " + kCounted),
        parameters);
    // The query returns the total first, while the result takes the number below first.
    return {cell_integer(rows.at(0), 1), cell_integer(rows.at(0), 0)};
}

// Outliers and busy runs count here, as they still show which system was in use. Equal counts are
// ordered by name, so the cut at limit does not vary.
std::vector<SystemSeen> systems_seen(ISqlSession& session, const std::string& cpu,
                                     std::size_t limit) {
    std::vector<SystemSeen> systems;
    for (const SqlRow& row : session.query(
             "SELECT os_name, COUNT(*) FROM submissions WHERE cpu_key = $1 AND hidden = 0 "
             "AND os_name IS NOT NULL GROUP BY os_name ORDER BY COUNT(*) DESC, os_name LIMIT $2",
             {cpu, static_cast<std::int64_t>(limit)})) {
        systems.push_back({cell_text(row, 0), cell_integer(row, 1)});
    }
    return systems;
}

// Newest means highest id, not latest creation time. As the offset counts from the newest result,
// one that arrives between two page requests moves the later pages along by one.
std::vector<ResultListRow> newest_results_of(ISqlSession& session, const SqlDialect& dialect,
                                             const std::string& cpu, std::size_t limit,
                                             std::size_t offset) {
    return read_list(session.query(
        interned(list_columns(dialect) +
                 "WHERE cpu_key = $1 AND hidden = 0 ORDER BY id DESC LIMIT $2 OFFSET $3"),
        {cpu, static_cast<std::int64_t>(limit), static_cast<std::int64_t>(offset)}));
}

// Must use the same condition as newest_results_of, so that the count matches the pages: 45
// results at 20 a page make three.
std::int64_t visible_result_count(ISqlSession& session, const std::string& cpu) {
    return cell_integer(
        session.query("SELECT COUNT(*) FROM submissions WHERE cpu_key = $1 AND hidden = 0", {cpu})
            .at(0),
        0);
}

std::vector<ResultListRow> newest_visible_results(ISqlSession& session, const SqlDialect& dialect,
                                                  std::size_t limit) {
    return read_list(session.query(
        interned(list_columns(dialect) + "WHERE hidden = 0 ORDER BY id DESC LIMIT $1"),
        {static_cast<std::int64_t>(limit)}));
}

// Returns sums and counts, not averages, so that rows can be merged correctly: 2 runs totalling
// 200 and 1 run of 400 make 600 / 3 = 200, while averaging 100 and 400 would give 250. The order
// of the rows is left to the database.
std::vector<NetworkTotal> filtered_network_totals(ISqlSession& session, RankingType type,
                                                  int score_version,
                                                  std::optional<OsFamily> os_family,
                                                  std::optional<std::int32_t> threads) {
    std::string sql = std::string(
                          "SELECT cpu_key, network, SUM(score), COUNT(*) FROM submissions "
                          "WHERE type = $1 AND score_version = $2 AND ") +
                      kCounted;
    // The numbering differs from kOneRanking, as there is no processor to select: type is $1 and
    // version $2.
    std::vector<SqlValue> parameters = {std::string(ranking_type_text(type)),
                                        static_cast<std::int64_t>(score_version)};
    if (os_family) {
        sql += " AND " + os_family_sql(*os_family);
    }
    if (threads) {
        // Can be $3 whether or not a family was chosen, because the family condition takes no
        // parameter. Five family choices, none included, with or without threads make at most ten
        // texts to keep.
        sql += " AND threads = $3";
        parameters.emplace_back(static_cast<std::int64_t>(*threads));
    }
    sql += " GROUP BY cpu_key, network";
    std::vector<NetworkTotal> totals;
    for (const SqlRow& row : session.query(interned(std::move(sql)), parameters)) {
        totals.push_back(
            {cell_text(row, 0), cell_text(row, 1), cell_integer(row, 2), cell_integer(row, 3)});
    }
    return totals;
}

}  // namespace quilvane
