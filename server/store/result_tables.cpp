#include "server/store/result_tables.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>

#include "server/results/name_characters.h"
#include "server/store/result_columns.h"
#include "server/store/submission_store.h"

namespace quilvane {

namespace {

// What the service notes of a result beside its record, read back before the record's columns.
// created_at is read in the dialect's text form.
constexpr std::array<std::string_view, 6> kNotedColumns = {"id",     "created_at", "network",
                                                           "hidden", "outlier",    "new_name"};

// The position of a noted column in a row of select_results.
consteval std::size_t noted(std::string_view column) {
    for (std::size_t i = 0; i < kNotedColumns.size(); ++i) {
        if (kNotedColumns[i] == column) {
            return i;
        }
    }
    throw std::logic_error("not a noted column");
}

// The position of the column of a kept record field in a row of select_results.
constexpr std::size_t record_column(std::size_t kept_index) {
    return kNotedColumns.size() + kept_index;
}

// The noted columns, then one per kept record field, in the order read_result expects.
std::string select_results(const SqlDialect& dialect) {
    std::string sql = "SELECT ";
    for (const std::string_view column : kNotedColumns) {
        sql += column == "created_at" ? std::string_view(dialect.created_at_text) : column;
        sql += ", ";
    }
    for (const RecordField field : kKeptRecordFields) {
        sql += record_key(field);
        sql += field == kKeptRecordFields.back() ? " " : ", ";
    }
    return sql + "FROM submissions ";
}

// SQL put together at run time, kept for the life of the process at a stable address, as
// statements are prepared once per text and found by that address.
const char* interned(std::string sql) {
    static std::mutex mutex;
    static std::set<std::string> texts;
    const std::lock_guard lock(mutex);
    return texts.insert(std::move(sql)).first->c_str();
}

// Columns and the values to store in them, named together so that neither can slip.
struct ColumnValues {
    std::vector<std::string_view> columns;
    std::vector<SqlValue> values;

    void add(std::string_view column, SqlValue value) {
        columns.push_back(column);
        values.push_back(std::move(value));
    }
};

// "INSERT INTO table (a, b, …) VALUES ($1, $2, …)", and RETURNING id unless the dialect reads
// the new id afterwards.
const char* insert_sql(const SqlDialect& dialect, std::string_view table, const ColumnValues& row) {
    std::string names;
    std::string parameters;
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
        names += (i == 0 ? "" : ", ") + std::string(row.columns[i]);
        parameters += (i == 0 ? "$" : ", $") + std::to_string(i + 1);
    }
    return interned("INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + parameters +
                    ")" + (dialect.last_id == nullptr ? " RETURNING id" : ""));
}

StoredResult read_result(const SqlRow& row) {
    StoredResult result;
    result.id = cell_integer(row, noted("id"));
    result.created_at = cell_text(row, noted("created_at"));
    result.network = cell_text(row, noted("network"));
    result.hidden = cell_integer(row, noted("hidden")) != 0;
    result.outlier = cell_integer(row, noted("outlier")) != 0;
    result.new_name = cell_integer(row, noted("new_name")) != 0;
    for (std::size_t i = 0; i < kKeptRecordFields.size(); ++i) {
        read_record_column(kKeptRecordFields[i], row, record_column(i), result.submission);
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
        "SELECT type, score_version, cpu_key, network, SUM(score), COUNT(*) FROM submissions "
        "WHERE hidden = 0 AND outlier = 0 AND busy = 0 "
        "GROUP BY type, score_version, cpu_key, network");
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
}

// Processor names become keys (processor_name_key): results keep the spelling sent and gain
// their key, the names and approvals are kept per key with the spelling first seen or
// approved, and the operator's hides become rules that apply to later results too.
void migrate_to_3(ISqlSession& session) {
    session.query("ALTER TABLE submissions ADD COLUMN cpu_key TEXT NOT NULL DEFAULT ''");
    for (const SqlRow& row : session.query("SELECT DISTINCT cpu_name FROM submissions")) {
        const std::string spelling = cell_text(row, 0);
        session.query("UPDATE submissions SET cpu_key = $1 WHERE cpu_name = $2",
                      {processor_name_key(spelling), spelling});
    }
    session.query("CREATE INDEX submissions_by_key ON submissions (cpu_key)");

    session.query(
        "CREATE TABLE processor_keys (cpu_key TEXT PRIMARY KEY, spelling TEXT NOT NULL, "
        "network TEXT NOT NULL, first_at TEXT NOT NULL)");
    session.query("CREATE INDEX processor_keys_by_network ON processor_keys (network, first_at)");
    // Oldest first, so that the spelling first seen is the one a key keeps; names of the
    // first release, all seen at '', by their first result.
    for (const SqlRow& row :
         session.query("SELECT cpu_name, network, first_at FROM processor_names ORDER BY first_at, "
                       "(SELECT MIN(id) FROM submissions WHERE submissions.cpu_name = "
                       "processor_names.cpu_name), cpu_name")) {
        const std::string spelling = cell_text(row, 0);
        session.query(
            "INSERT INTO processor_keys (cpu_key, spelling, network, first_at) "
            "VALUES ($1, $2, $3, $4) ON CONFLICT (cpu_key) DO NOTHING",
            {processor_name_key(spelling), spelling, cell_text(row, 1), cell_text(row, 2)});
    }
    session.query("DROP TABLE processor_names");
    session.query("DROP INDEX IF EXISTS submissions_by_cpu");

    // spelling is the operator's; NULL where the approval came with an upgrade or a young
    // ranking, which shows the spelling first seen.
    session.query(
        "CREATE TABLE approved_keys (cpu_key TEXT PRIMARY KEY, spelling TEXT, "
        "approved_at TEXT NOT NULL)");
    for (const SqlRow& row : session.query(
             "SELECT cpu_name, approved_at FROM approved_names ORDER BY approved_at, cpu_name")) {
        const std::string spelling = cell_text(row, 0);
        const std::string at = cell_text(row, 1);
        session.query(
            "INSERT INTO approved_keys (cpu_key, spelling, approved_at) VALUES ($1, $2, $3) "
            "ON CONFLICT (cpu_key) DO NOTHING",
            {processor_name_key(spelling), at == "upgrade" ? SqlValue{} : SqlValue(spelling), at});
    }
    session.query("DROP TABLE approved_names");

    session.query(
        "CREATE TABLE hide_rules (target TEXT NOT NULL, value TEXT NOT NULL, at TEXT NOT NULL, "
        "PRIMARY KEY (target, value))");
    rebuild_totals(session);
    // Names ranked by three networks before stay ranked: the review of new names at the top
    // applies to names that come after the upgrade.
    session.query(
        "INSERT INTO approved_keys (cpu_key, spelling, approved_at) "
        "SELECT DISTINCT cpu, NULL, 'upgrade' FROM network_totals "
        "WHERE cpu IN (SELECT cpu FROM network_totals GROUP BY type, score_version, cpu "
        "HAVING COUNT(*) >= 3) ON CONFLICT (cpu_key) DO NOTHING");
}

// The public pages read a processor's visible results of one score version and type, the
// counted ones in score order: this index holds every column they read, so that a processor
// with thousands of results costs a walk over part of the index, not a visit to each row.
// hidden is a column rather than a partial index's condition, as SQLite would otherwise not
// see that the index covers a query. The processor's list of results, newest first, walks
// its key in id order.
void migrate_to_4(ISqlSession& session) {
    session.query(
        "CREATE INDEX submissions_visible_by_key ON submissions (cpu_key, hidden, score_version, "
        "type, outlier, busy, score, threads, os_name)");
    session.query("DROP INDEX IF EXISTS submissions_by_key");
    session.query("CREATE INDEX submissions_by_key ON submissions (cpu_key, id)");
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
    if (version < 3) {
        migrate_to_3(session);
    }
    if (version < 4) {
        migrate_to_4(session);
    }
    session.query("UPDATE schema_version SET version = $1",
                  {static_cast<std::int64_t>(kSchemaVersion)});
}

namespace {

// A result as stored; the caller has decided its flags.
std::int64_t insert_result(ISqlSession& session, const SqlDialect& dialect,
                           const Submission& submission, const std::string& key,
                           const std::string& network, bool new_name, bool outlier, bool hidden) {
    const auto flag = [](bool set) { return static_cast<std::int64_t>(set ? 1 : 0); };
    ColumnValues row;
    for (const RecordField field : kKeptRecordFields) {
        row.add(record_key(field), record_column_value(field, submission));
    }
    row.add("network", network);
    row.add("new_name", flag(new_name));
    row.add("outlier", flag(outlier));
    row.add("hidden", flag(hidden));
    row.add("cpu_key", key);
    const auto inserted = session.query(insert_sql(dialect, "submissions", row), row.values);
    return cell_integer(
        dialect.last_id == nullptr ? inserted.at(0) : session.query(dialect.last_id).at(0), 0);
}

// A name confirmed while its ranking is young (fewer approved processors than the review
// covers) is approved with it, so that the first names stay ranked once the ranking grows.
void approve_if_ranking_young(ISqlSession& session, ProcessorFacts& facts,
                              const Submission& submission, const std::string& key,
                              const SubmitPolicy& policy) {
    const auto count = session.query(
        "SELECT COUNT(*) FROM approved_keys WHERE EXISTS (SELECT 1 FROM network_totals "
        "WHERE type = $1 AND score_version = $2 AND cpu = approved_keys.cpu_key)",
        {std::string(ranking_type_text(submission.type)),
         static_cast<std::int64_t>(submission.score_version)});
    if (cell_integer(count.at(0), 0) >= policy.review_top) {
        return;
    }
    session.query(
        "INSERT INTO approved_keys (cpu_key, spelling, approved_at) "
        "VALUES ($1, NULL, 'young ranking') ON CONFLICT (cpu_key) DO NOTHING",
        {key});
    facts.name_approved(key);
}

// Whether a result of a known name is set aside: far from its processor's established figure,
// or (multi-core) beyond what its own single-core figure allows its threads; and whether the
// processor was confirmed before it.
struct SetAside {
    bool outlier = false;
    bool was_confirmed = false;
};
SetAside is_set_aside(ISqlSession& session, ProcessorFacts& facts, const Submission& submission,
                      const std::string& key, bool approved, const SubmitPolicy& policy) {
    SetAside check;
    const auto& figure =
        facts.figure(session, submission.type, submission.score_version, key, policy);
    check.was_confirmed = figure && is_confirmed(*figure, approved, policy.confirm_networks);
    check.outlier = check.was_confirmed &&
                    is_outlier(submission.score, figure->established, policy.window_percent);
    if (!check.outlier && submission.type == RankingType::multi) {
        // The processor's own single-core figure bounds what its threads can do together.
        const auto& single =
            facts.figure(session, RankingType::single, submission.score_version, key, policy);
        check.outlier =
            single && is_confirmed(*single, approved, policy.confirm_networks) &&
            exceeds_single_core_bound(submission.score, submission.threads, single->established);
    }
    return check;
}

}  // namespace

AddOutcome add_result(ISqlSession& session, const SqlDialect& dialect, ProcessorFacts& facts,
                      const Submission& submission, const std::string& network,
                      const SubmitPolicy& policy, const std::string& day_ago) {
    const std::string type(ranking_type_text(submission.type));
    const std::string key = processor_name_key(submission.cpu_name);
    // The operator's hides are rules: what they cover stays hidden however often it returns.
    if (facts.hidden_by_rule(session, key, submission.machine_id.value_or(""), network)) {
        // Checked against the figure all the same, so that a restore does not count it
        // unchecked.
        const ProcessorFacts::Name name = facts.name(session, key);
        const bool outlier =
            !submission.busy && name.known &&
            is_set_aside(session, facts, submission, key, name.approved, policy).outlier;
        const std::int64_t id =
            insert_result(session, dialect, submission, key, network, false, outlier, true);
        bump_revision(session, dialect);
        return {id, {}, false};
    }
    const ProcessorFacts::Name name = facts.name(session, key);
    if (!name.known) {
        if (policy.new_names_per_network_per_day > 0) {
            const auto count = session.query(
                "SELECT COUNT(*) FROM processor_keys WHERE network = $1 AND first_at >= $2",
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
            "INSERT INTO processor_keys (cpu_key, spelling, network, first_at) "
            "VALUES ($1, $2, $3, $4)",
            {key, submission.cpu_name, network, utc_now_text()});
        facts.name_added(key);
    }
    const std::int64_t version = submission.score_version;
    bool outlier = false;
    bool was_confirmed = false;
    if (!submission.busy && name.known) {
        const SetAside check = is_set_aside(session, facts, submission, key, name.approved, policy);
        outlier = check.outlier;
        was_confirmed = check.was_confirmed;
    }
    const std::int64_t id =
        insert_result(session, dialect, submission, key, network, !name.known, outlier, false);
    if (!submission.busy && !outlier) {
        session.query(
            "INSERT INTO network_totals (type, score_version, cpu, network, total_score, runs) "
            "VALUES ($1, $2, $3, $4, $5, 1) ON CONFLICT (type, score_version, cpu, network) DO "
            "UPDATE SET total_score = network_totals.total_score + excluded.total_score, "
            "runs = network_totals.runs + 1",
            {type, version, key, network, static_cast<std::int64_t>(submission.score)});
        facts.result_counted(submission.type, submission.score_version, key, network,
                             submission.score);
        if (policy.review_top > 0 && !name.approved && !was_confirmed) {
            const auto& figure =
                facts.figure(session, submission.type, submission.score_version, key, policy);
            if (figure && is_confirmed(*figure, false, policy.confirm_networks)) {
                approve_if_ranking_young(session, facts, submission, key, policy);
            }
        }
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

RankingNames ranking_names(ISqlSession& session, RankingType type, int score_version) {
    RankingNames names;
    for (const SqlRow& row : session.query(
             "SELECT cpu_key, spelling FROM processor_keys WHERE cpu_key IN (SELECT cpu FROM "
             "network_totals WHERE type = $1 AND score_version = $2)",
             {std::string(ranking_type_text(type)), static_cast<std::int64_t>(score_version)})) {
        names.spellings[cell_text(row, 0)] = cell_text(row, 1);
    }
    // The operator's spelling wins over the one first seen.
    for (const SqlRow& row : session.query("SELECT cpu_key, spelling FROM approved_keys")) {
        names.approved.insert(cell_text(row, 0));
        if (row.at(1)) {
            names.spellings[cell_text(row, 0)] = cell_text(row, 1);
        }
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
                 "WHERE cpu_key = $1 AND hidden = 0 AND outlier = 0 AND busy = 0 ORDER BY id"),
        {processor_name_key(cpu)}));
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
    const std::int64_t flag = hidden ? 1 : 0;
    std::int64_t changed = 0;
    std::string what = "submission";
    if (target == HideTarget::submission) {
        changed = static_cast<std::int64_t>(
            session
                .query("UPDATE submissions SET hidden = $1 WHERE id = $2 AND hidden <> $1 "
                       "RETURNING id",
                       {flag, static_cast<std::int64_t>(std::stoll(value))})
                .size());
    } else {
        const char* column = "network";
        what = "network";
        std::string key = value;
        if (target == HideTarget::processor) {
            column = "cpu_key";
            what = "processor";
            key = processor_name_key(value);
        } else if (target == HideTarget::machine) {
            column = "machine_id";
            what = "machine";
        }
        // A rule, so that what it covers stays hidden when it comes back.
        if (hidden) {
            session.query(
                "INSERT INTO hide_rules (target, value, at) VALUES ($1, $2, $3) "
                "ON CONFLICT (target, value) DO NOTHING",
                {what, key, utc_now_text()});
        } else {
            session.query("DELETE FROM hide_rules WHERE target = $1 AND value = $2", {what, key});
        }
        changed = static_cast<std::int64_t>(
            session
                .query(interned(std::string("UPDATE submissions SET hidden = $1 WHERE ") + column +
                                " = $2 AND hidden <> $1 RETURNING id"),
                       {flag, key})
                .size());
    }
    if (!hidden) {
        // What another rule still covers stays hidden.
        changed -= static_cast<std::int64_t>(
            session
                .query("UPDATE submissions SET hidden = 1 WHERE hidden = 0 AND ("
                       "cpu_key IN (SELECT value FROM hide_rules WHERE target = 'processor') OR "
                       "machine_id IN (SELECT value FROM hide_rules WHERE target = 'machine') OR "
                       "network IN (SELECT value FROM hide_rules WHERE target = 'network')) "
                       "RETURNING id")
                .size());
    }
    rebuild_totals(session);
    const bool rule = target != HideTarget::submission;
    log_action(session, std::string(hidden ? "hide " : "restore ") + what + " " + value + ": " +
                            std::to_string(changed) + " result(s) " +
                            (hidden ? "hidden" : "restored") +
                            (rule && hidden ? ", later ones hidden too until restored" : ""));
    bump_revision(session, dialect);
    return changed;
}

std::int64_t approve_name(ISqlSession& session, const SqlDialect& dialect, const std::string& cpu) {
    // The operator's spelling is the one the rankings show from now on.
    const auto added = static_cast<std::int64_t>(
        session
            .query("INSERT INTO approved_keys (cpu_key, spelling, approved_at) VALUES ($1, $2, $3) "
                   "ON CONFLICT (cpu_key) DO UPDATE SET spelling = excluded.spelling, "
                   "approved_at = excluded.approved_at "
                   "WHERE approved_keys.spelling IS NULL OR approved_keys.spelling <> "
                   "excluded.spelling RETURNING cpu_key",
                   {processor_name_key(cpu), cpu, utc_now_text()})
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
