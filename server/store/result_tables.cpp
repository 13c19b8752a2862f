#include "server/store/result_tables.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>

#include "server/store/submission_store.h"

namespace quilvane {

namespace {

// Columns of a StoredResult in the order read_result expects; created_at comes from the
// dialect.
std::string select_results(const SqlDialect& dialect) {
    return std::string("SELECT id, ") + dialect.created_at_text +
           ", network, hidden, outlier, new_name, cpu_name, type, score, threads, score_version, "
           "program_version, time_seconds, valid, machine_id, logical_processors, "
           "physical_cores, os_name, busy, other_load_percent FROM submissions ";
}

// SQL put together at run time, kept for the life of the process at a stable address, as
// statements are prepared once per text and found by that address.
const char* interned(std::string sql) {
    static std::mutex mutex;
    static std::set<std::string> texts;
    const std::lock_guard lock(mutex);
    return texts.insert(std::move(sql)).first->c_str();
}

// A result as stored.
constexpr const char* kInsert =
    "INSERT INTO submissions (cpu_name, type, score, threads, score_version, program_version, "
    "time_seconds, valid, machine_id, logical_processors, physical_cores, os_name, busy, "
    "other_load_percent, network, new_name, outlier) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
    "$10, $11, $12, $13, $14, $15, $16, $17)";

// The insert for the dialect: it returns the new id unless the dialect reads it afterwards.
const char* insert_sql(const SqlDialect& dialect);

std::optional<std::string> optional_text(const SqlRow& row, std::size_t column) {
    return row.at(column);
}

std::optional<std::int32_t> optional_integer(const SqlRow& row, std::size_t column) {
    if (!row.at(column)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(cell_integer(row, column));
}

StoredResult read_result(const SqlRow& row) {
    StoredResult result;
    result.id = cell_integer(row, 0);
    result.created_at = cell_text(row, 1);
    result.network = cell_text(row, 2);
    result.hidden = cell_integer(row, 3) != 0;
    result.outlier = cell_integer(row, 4) != 0;
    result.new_name = cell_integer(row, 5) != 0;
    Submission& s = result.submission;
    s.cpu_name = cell_text(row, 6);
    s.type = parse_ranking_type(cell_text(row, 7)).value_or(RankingType::multi);
    s.score = static_cast<std::int32_t>(cell_integer(row, 8));
    s.threads = static_cast<std::int32_t>(cell_integer(row, 9));
    s.score_version = static_cast<int>(cell_integer(row, 10));
    s.program_version = optional_text(row, 11);
    if (row.at(12)) {
        s.time_seconds = cell_real(row, 12);
    }
    if (row.at(13)) {
        s.valid = cell_integer(row, 13) != 0;
    }
    s.machine_id = optional_text(row, 14);
    s.logical_processors = optional_integer(row, 15);
    s.physical_cores = optional_integer(row, 16);
    s.os_name = optional_text(row, 17);
    s.busy = cell_integer(row, 18) != 0;
    if (row.at(19)) {
        s.other_load_percent = cell_real(row, 19);
    }
    return result;
}

std::vector<StoredResult> read_results(const std::vector<SqlRow>& rows) {
    std::vector<StoredResult> results;
    results.reserve(rows.size());
    for (const SqlRow& row : rows) {
        results.push_back(read_result(row));
    }
    return results;
}

std::string utc_now_text() {
    return utc_text(std::chrono::system_clock::now());
}

void bump_revision(ISqlSession& session, const SqlDialect& dialect) {
    if (dialect.bump_revision != nullptr) {
        session.query(dialect.bump_revision);
    }
}

// The figures that count are kept per processor and network; operator actions that change
// what counts rebuild them whole, which is rare and keeps every path to them one query.
void rebuild_totals(ISqlSession& session) {
    session.query("DELETE FROM network_totals");
    session.query(
        "INSERT INTO network_totals (type, score_version, cpu, network, total_score, runs) "
        "SELECT type, score_version, cpu_name, network, SUM(score), COUNT(*) FROM submissions "
        "WHERE hidden = 0 AND outlier = 0 AND busy = 0 "
        "GROUP BY type, score_version, cpu_name, network");
}

void log_action(ISqlSession& session, const std::string& action) {
    session.query("INSERT INTO admin_log (at, action) VALUES ($1, $2)", {utc_now_text(), action});
}

void migrate_to_2(ISqlSession& session, const SqlDialect& dialect) {
    const std::string real = dialect.real_type;
    for (const std::string& column :
         {std::string("score_version INTEGER NOT NULL DEFAULT 0"),
          std::string("program_version TEXT"), "time_seconds " + real, std::string("valid INTEGER"),
          std::string("machine_id TEXT"), std::string("logical_processors INTEGER"),
          std::string("physical_cores INTEGER"), std::string("os_name TEXT"),
          std::string("busy INTEGER NOT NULL DEFAULT 0"), "other_load_percent " + real,
          std::string("network TEXT NOT NULL DEFAULT ''"),
          std::string("new_name INTEGER NOT NULL DEFAULT 0"),
          std::string("outlier INTEGER NOT NULL DEFAULT 0"),
          std::string("hidden INTEGER NOT NULL DEFAULT 0")}) {
        session.query(interned("ALTER TABLE submissions ADD COLUMN " + column));
    }
    // Addresses were never kept: each earlier result stands for a network of its own, so the
    // processors' averages stay what they were.
    session.query("UPDATE submissions SET network = 'before-upgrade-' || id");
    session.query(
        "CREATE TABLE approved_names (cpu_name TEXT PRIMARY KEY, approved_at TEXT NOT NULL)");
    // Processors ranked before the upgrade stay ranked.
    session.query(
        "INSERT INTO approved_names (cpu_name, approved_at) "
        "SELECT DISTINCT cpu_name, 'upgrade' FROM submissions");
    session.query(
        "CREATE TABLE network_totals (type TEXT NOT NULL, score_version INTEGER NOT NULL, "
        "cpu TEXT NOT NULL, network TEXT NOT NULL, total_score BIGINT NOT NULL, "
        "runs BIGINT NOT NULL, PRIMARY KEY (type, score_version, cpu, network))");
    session.query(interned(std::string("CREATE TABLE admin_log (id ") + dialect.serial_key +
                           ", at TEXT NOT NULL, action TEXT NOT NULL)"));
    // Every processor name with the network that brought it, so that a submission's checks
    // read this small table instead of the results; the only index on the results is the
    // one a processor's page needs (the operator's hides by network or machine may scan).
    session.query(
        "CREATE TABLE processor_names (cpu_name TEXT PRIMARY KEY, network TEXT NOT NULL, "
        "first_at TEXT NOT NULL)");
    session.query("CREATE INDEX processor_names_by_network ON processor_names (network, first_at)");
    session.query(
        "INSERT INTO processor_names (cpu_name, network, first_at) "
        "SELECT DISTINCT cpu_name, 'before-upgrade', '' FROM submissions");
    session.query("CREATE INDEX submissions_by_cpu ON submissions (cpu_name)");
    session.query("DROP TABLE IF EXISTS ranking_totals");
    rebuild_totals(session);
}

const char* insert_sql(const SqlDialect& dialect) {
    static const char* const returning_id = interned(std::string(kInsert) + " RETURNING id");
    return dialect.last_id == nullptr ? returning_id : kInsert;
}

}  // namespace

std::string utc_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

void migrate_schema(ISqlSession& session, const SqlDialect& dialect) {
    session.query("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    const auto rows = session.query("SELECT version FROM schema_version");
    // The first release kept no version: its tables are schema 1.
    const std::int64_t version = rows.empty() ? 1 : cell_integer(rows.front(), 0);
    if (rows.empty()) {
        session.query("INSERT INTO schema_version (version) VALUES (1)");
    }
    if (version > kSchemaVersion) {
        throw StoreError("the database has schema version " + std::to_string(version) +
                         ", newer than this program's " + std::to_string(kSchemaVersion));
    }
    if (version < 2) {
        migrate_to_2(session, dialect);
    }
    session.query("UPDATE schema_version SET version = $1",
                  {static_cast<std::int64_t>(kSchemaVersion)});
}

AddOutcome add_result(ISqlSession& session, const SqlDialect& dialect, ProcessorFacts& facts,
                      const Submission& submission, const std::string& network,
                      const SubmitPolicy& policy, const std::string& day_ago) {
    const std::string type(ranking_type_text(submission.type));
    const ProcessorFacts::Name name = facts.name(session, submission.cpu_name);
    if (!name.known) {
        if (policy.new_names_per_network_per_day > 0) {
            const auto count = session.query(
                "SELECT COUNT(*) FROM processor_names WHERE network = $1 AND first_at >= $2",
                {network, day_ago});
            if (cell_integer(count.at(0), 0) >= policy.new_names_per_network_per_day) {
                return {0,
                        "new processor names are limited to " +
                            std::to_string(policy.new_names_per_network_per_day) +
                            " a day per network",
                        false};
            }
        }
        session.query(
            "INSERT INTO processor_names (cpu_name, network, first_at) VALUES ($1, $2, $3)",
            {submission.cpu_name, network, utc_now_text()});
        facts.name_added(submission.cpu_name);
    }
    const std::int64_t version = submission.score_version;
    bool outlier = false;
    if (!submission.busy && name.known) {
        const auto& figure =
            facts.figure(session, submission.type, submission.score_version, submission.cpu_name);
        outlier = figure && is_confirmed(*figure, name.approved, policy.confirm_networks) &&
                  is_outlier(submission.score, figure->established, policy.outlier_factor);
    }
    const auto inserted = session.query(
        insert_sql(dialect),
        {submission.cpu_name, type, static_cast<std::int64_t>(submission.score),
         static_cast<std::int64_t>(submission.threads), version,
         optional_value(submission.program_version), optional_value(submission.time_seconds),
         optional_value(submission.valid), optional_value(submission.machine_id),
         optional_value(submission.logical_processors), optional_value(submission.physical_cores),
         optional_value(submission.os_name), static_cast<std::int64_t>(submission.busy ? 1 : 0),
         optional_value(submission.other_load_percent), network,
         static_cast<std::int64_t>(name.known ? 0 : 1),
         static_cast<std::int64_t>(outlier ? 1 : 0)});
    const std::int64_t id = cell_integer(
        dialect.last_id == nullptr ? inserted.at(0) : session.query(dialect.last_id).at(0), 0);
    if (!submission.busy && !outlier) {
        session.query(
            "INSERT INTO network_totals (type, score_version, cpu, network, total_score, runs) "
            "VALUES ($1, $2, $3, $4, $5, 1) ON CONFLICT (type, score_version, cpu, network) DO "
            "UPDATE SET total_score = network_totals.total_score + excluded.total_score, "
            "runs = network_totals.runs + 1",
            {type, version, submission.cpu_name, network,
             static_cast<std::int64_t>(submission.score)});
        facts.result_counted(submission.type, submission.score_version, submission.cpu_name,
                             network, submission.score);
    }
    bump_revision(session, dialect);
    return {id, {}, outlier};
}

std::vector<NetworkTotal> network_totals(ISqlSession& session, RankingType type,
                                         int score_version) {
    std::vector<NetworkTotal> totals;
    for (const SqlRow& row : session.query(
             "SELECT cpu, network, total_score, runs FROM network_totals "
             "WHERE type = $1 AND score_version = $2",
             {std::string(ranking_type_text(type)), static_cast<std::int64_t>(score_version)})) {
        totals.push_back(
            {cell_text(row, 0), cell_text(row, 1), cell_integer(row, 2), cell_integer(row, 3)});
    }
    return totals;
}

std::set<std::string> approved_names(ISqlSession& session) {
    std::set<std::string> names;
    for (const SqlRow& row : session.query("SELECT cpu_name FROM approved_names")) {
        names.insert(cell_text(row, 0));
    }
    return names;
}

std::optional<StoredResult> find_result(ISqlSession& session, const SqlDialect& dialect,
                                        std::int64_t id) {
    const auto rows = session.query(interned(select_results(dialect) + "WHERE id = $1"), {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return read_result(rows.front());
}

std::vector<StoredResult> counted_results_of(ISqlSession& session, const SqlDialect& dialect,
                                             const std::string& cpu) {
    return read_results(session.query(
        interned(select_results(dialect) +
                 "WHERE cpu_name = $1 AND hidden = 0 AND outlier = 0 AND busy = 0 ORDER BY id"),
        {cpu}));
}

std::vector<StoredResult> recent_results(ISqlSession& session, const SqlDialect& dialect,
                                         std::size_t limit) {
    return read_results(
        session.query(interned(select_results(dialect) + "ORDER BY id DESC LIMIT $1"),
                      {static_cast<std::int64_t>(limit)}));
}

std::vector<StoredResult> public_results(ISqlSession& session, const SqlDialect& dialect) {
    return read_results(session.query(
        interned(select_results(dialect) + "WHERE hidden = 0 AND outlier = 0 ORDER BY id")));
}

std::vector<StoredResult> public_results_after(ISqlSession& session, const SqlDialect& dialect,
                                               std::int64_t after_id, std::size_t limit) {
    return read_results(
        session.query(interned(select_results(dialect) +
                               "WHERE id > $1 AND hidden = 0 AND outlier = 0 ORDER BY id LIMIT $2"),
                      {after_id, static_cast<std::int64_t>(limit)}));
}

std::int64_t set_hidden(ISqlSession& session, const SqlDialect& dialect, HideTarget target,
                        const std::string& value, bool hidden) {
    const char* column = "id";
    const char* what = "submission";
    switch (target) {
        case HideTarget::submission:
            break;
        case HideTarget::processor:
            column = "cpu_name";
            what = "processor";
            break;
        case HideTarget::machine:
            column = "machine_id";
            what = "machine";
            break;
        case HideTarget::network:
            column = "network";
            what = "network";
            break;
    }
    const char* sql = interned(std::string("UPDATE submissions SET hidden = $1 WHERE ") + column +
                               " = $2 AND hidden <> $1 RETURNING id");
    const std::int64_t flag = hidden ? 1 : 0;
    const SqlValue key = target == HideTarget::submission
                             ? SqlValue(static_cast<std::int64_t>(std::stoll(value)))
                             : SqlValue(value);
    const auto changed = static_cast<std::int64_t>(session.query(sql, {flag, key}).size());
    rebuild_totals(session);
    log_action(session, std::string(hidden ? "hide " : "restore ") + what + " " + value + ": " +
                            std::to_string(changed) + " result(s) " +
                            (hidden ? "hidden" : "restored"));
    bump_revision(session, dialect);
    return changed;
}

std::int64_t approve_name(ISqlSession& session, const SqlDialect& dialect, const std::string& cpu) {
    const auto added = static_cast<std::int64_t>(
        session
            .query("INSERT INTO approved_names (cpu_name, approved_at) VALUES ($1, $2) "
                   "ON CONFLICT (cpu_name) DO NOTHING RETURNING cpu_name",
                   {cpu, utc_now_text()})
            .size());
    log_action(session, "approve processor " + cpu + (added ? ": ranked" : ": already approved"));
    bump_revision(session, dialect);
    return added;
}

std::int64_t accept_result(ISqlSession& session, const SqlDialect& dialect, std::int64_t id) {
    const auto changed = static_cast<std::int64_t>(
        session
            .query("UPDATE submissions SET outlier = 0 WHERE id = $1 AND outlier = 1 RETURNING id",
                   {id})
            .size());
    rebuild_totals(session);
    log_action(session, "accept submission " + std::to_string(id) +
                            (changed ? ": counted again" : ": was not set aside"));
    bump_revision(session, dialect);
    return changed;
}

std::vector<std::string> admin_log(ISqlSession& session, const SqlDialect& /*dialect*/) {
    std::vector<std::string> lines;
    for (const SqlRow& row : session.query("SELECT at, action FROM admin_log ORDER BY id")) {
        lines.push_back(cell_text(row, 0) + "  " + cell_text(row, 1));
    }
    return lines;
}

}  // namespace quilvane
