// What keeps the rankings trustworthy: confirmation by several networks, the cap on new
// names, outliers and busy runs kept out of the figure, the operator's actions, and the
// upgrade of a first-release database; the same contract for both stores.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "server/api/leaderboard_service.h"
#include "server/api/network_key.h"
#include "store_fixture.h"

namespace quilvane {
namespace {

using test::Backend;

// Uses the newest score version, with one thread for the single ranking and 16 otherwise. Tests
// that need another version, a machine id or a busy run set that field on the returned value
// before sending it.
Submission result(std::string cpu, std::int32_t score, RankingType type = RankingType::single) {
    Submission submission;
    submission.cpu_name = std::move(cpu);
    submission.type = type;
    submission.score = score;
    submission.threads = type == RankingType::single ? 1 : 16;
    submission.score_version = kNewestScoreVersion;
    return submission;
}

// Keeps the order of the rows, so comparing the list checks the ranking order as well as the
// names.
std::vector<std::string> names(const std::vector<RankingRow>& rows) {
    std::vector<std::string> list;
    for (const RankingRow& row : rows) {
        list.push_back(row.cpu);
    }
    return list;
}

// Runs SQL on the database behind a store, as another program (or an older release) would.
void execute_sql(Backend backend, const std::string& database, const char* sql) {
    // sql may hold several statements: sqlite3_exec and PQexec both run a whole string of them,
    // which the schema scripts below rely on.
    if (backend == Backend::sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        // Copied before sqlite3_free releases the text. The database is closed before the last
        // assertion because a failed ASSERT returns from this function at once.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
        return;
    }
    PGconn* connection = PQconnectdb(database.c_str());
    PGresult* result = PQexec(connection, sql);
    const auto status = PQresultStatus(result);
    // The message belongs to the connection, so it is copied before PQfinish.
    const std::string message = PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << message;
}

// The number in the first column of the first row sql answers on the database behind a store.
std::int64_t sql_number(Backend backend, const std::string& database, const char* sql) {
    // The checks here are EXPECT because ASSERT needs a function returning void. A failed query or
    // an empty answer therefore carries on and yields -1, which differs from the index counts the
    // tests expect.
    if (backend == Backend::sqlite) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        // A failed prepare leaves the statement null, hence the test before stepping;
        // sqlite3_finalize accepts null.
        const bool row = statement != nullptr && sqlite3_step(statement) == SQLITE_ROW;
        const std::int64_t value = row ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }
    PGconn* connection = PQconnectdb(database.c_str());
    PGresult* result = PQexec(connection, sql);
    const bool row = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0;
    EXPECT_TRUE(row) << PQerrorMessage(connection);
    // The value is text owned by the result, so it is parsed before PQclear.
    const std::int64_t value = row ? std::stoll(PQgetvalue(result, 0, 0)) : -1;
    PQclear(result);
    PQfinish(connection);
    return value;
}

// Shared by the tests that run against both stores. store_ starts empty, so a test calls
// open_store before it submits, and it builds a new LeaderboardService after each reopening
// because the earlier one was given the old store.
class TrustContract : public test::StoreFixture {
  protected:
    // Takes the network as a ready key, without network_of, so a test decides which submissions
    // share a network. policy_ is read at each call, so a change made by a test applies from the
    // next submission on.
    AddOutcome submit(const Submission& submission, const std::string& network) {
        return store_->add(submission, network, policy_, test::long_deadline());
    }
    // open() runs before the assignment releases the old store, so tests that reopen a database
    // call store_.reset() first and have only one store open on it.
    void open_store() { store_ = open(); }

    // In order: the networks that confirm a name, the new names a network may bring a day, and the
    // distance in percent from the established figure beyond which a result is set aside. Tests
    // that change it do so before building the service, so that submissions and rankings follow
    // the same values.
    SubmitPolicy policy_{3, 2, 30.0};
    std::unique_ptr<ISubmissionStore> store_;
};

// The steps share one database and their order matters: the first network spends one of its two
// new names on Ryzen, which makes Fake A its last and Fake B one too many.
TEST_P(TrustContract, NamesNeedDistinctNetworksAndEachNetworkBringsFewNewOnes) {
    open_store();
    LeaderboardService service(*store_, policy_);
    // One network sending the same name many times confirms nothing.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(submit(result("Ryzen", 5000), "198.51.100.0/24").refusal.empty());
    }
    ASSERT_TRUE(submit(result("Ryzen", 5100), "203.0.113.0/24").refusal.empty());
    // Six runs but only two networks, one short of policy_, so the name is listed among the
    // newcomers and not in the ranking.
    EXPECT_TRUE(
        service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()).empty());
    EXPECT_EQ(
        names(service.newcomers(RankingType::single, kNewestScoreVersion, test::long_deadline())),
        std::vector<std::string>{"Ryzen"});
    // The third network confirms it; each network weighs once: the median of 5000, 5100 and
    // 5300.
    ASSERT_TRUE(submit(result("Ryzen", 5300), "192.0.2.0/24").refusal.empty());
    // The average over all seven runs would be 35400 / 7 = 5057, pulled down by the five from one
    // network; 5100 shows that networks are weighed and not runs.
    EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              (std::vector<RankingRow>{{"Ryzen", 5100, 7}}));
    EXPECT_TRUE(
        service.newcomers(RankingType::single, kNewestScoreVersion, test::long_deadline()).empty());

    // Two new names a day per network: the third is refused, known names still pass, and
    // another network may bring the refused one.
    ASSERT_TRUE(submit(result("Fake A", 9000), "198.51.100.0/24").refusal.empty());
    // A refusal comes back as an outcome with a text and id 0, not as an exception.
    const AddOutcome refused = submit(result("Fake B", 9000), "198.51.100.0/24");
    EXPECT_EQ(refused.refusal, "new processor names are limited to 2 a day per network");
    EXPECT_EQ(refused.id, 0);
    EXPECT_TRUE(submit(result("Fake A", 9000), "198.51.100.0/24").refusal.empty());
    // This network sent Ryzen when the name was already known, so Fake B is its first new one.
    EXPECT_TRUE(submit(result("Fake B", 9000), "203.0.113.0/24").refusal.empty());

    // The operator's approval ranks a name at once.
    EXPECT_EQ(store_->approve("Fake B", test::long_deadline()), 1);
    // Fake B has a single network behind it and leads with 9000 through the approval alone; Ryzen
    // keeps its place through its three networks.
    EXPECT_EQ(
        names(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline())),
        (std::vector<std::string>{"Fake B", "Ryzen"}));
    // Other score versions and the four-key ranking are separate.
    EXPECT_TRUE(service.ranking(RankingType::single, 1, test::long_deadline()).empty());
    EXPECT_TRUE(service.ranking(RankingType::single, kUnversioned, test::long_deadline()).empty());
}

TEST_P(TrustContract, OutliersAndBusyRunsStayOutOfTheFigureUntilAccepted) {
    open_store();
    LeaderboardService service(*store_, policy_);
    // Three networks that agree make 4000 the established figure. It has to exist before the cases
    // run, as the window is measured from it.
    for (const char* network : {"192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24"}) {
        ASSERT_TRUE(submit(result("Xeon", 4000), network).refusal.empty());
    }
    struct Case {
        std::int32_t score;
        bool busy;
        bool set_aside;
    };
    // 30 % either way of the established 4000: 5200 and 2800 still count.
    const std::vector<Case> cases = {
        {5200, false, false}, {2800, false, false}, {5201, false, true},
        {2799, false, true},  {40000, false, true}, {9000, true, false},
    };
    std::vector<std::int64_t> set_aside;
    // The cases do not move the window of 2800 to 5200. After the 5200 the network means are 4000,
    // 4000, 4000 and 5200, whose median is still 4000, and the 2800 brings the fourth mean back to
    // 4000. The busy 9000 is not flagged as an outlier; being busy is what keeps it out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        Submission submission = result("Xeon", c.score);
        submission.busy = c.busy;
        const AddOutcome outcome = submit(submission, "100.64.0.0/24");
        EXPECT_EQ(outcome.outlier, c.set_aside);
        // A result set aside is still stored under its own id, and the stored flags must agree
        // with the answer to the sender: accept below finds the result by that id.
        const auto stored = store_->result(outcome.id, test::long_deadline());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->outlier, c.set_aside);
        EXPECT_EQ(stored->submission.busy, c.busy);
        if (c.set_aside) {
            set_aside.push_back(outcome.id);
        }
    }
    // The fourth network's counted runs are 5200 and 2800: mean 4000, one weight among four.
    EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              (std::vector<RankingRow>{{"Xeon", 4000, 5}}));
    // The front is the 5201, the first case set aside. accept returns how many results it changed,
    // so repeating it gives 0. Only this run joins the count, from 5 to 6; 2799, 40000 and the
    // busy 9000 stay out.
    EXPECT_EQ(store_->accept(set_aside.front(), test::long_deadline()), 1);
    EXPECT_EQ(store_->accept(set_aside.front(), test::long_deadline()), 0)
        << "accepted once is enough";
    // Now 5200, 2800 and 5201 count for that network (mean 4400): the median of the four
    // networks' means stays 4000.
    EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              (std::vector<RankingRow>{{"Xeon", 4000, 6}}));
}

TEST_P(TrustContract, OperatorHidesAndRestoresByEachTargetAndLogsIt) {
    open_store();
    // One network is enough to rank a name here, so the ranking changes below come from hiding
    // alone. The 0 in second place does not keep the new names out.
    policy_ = {1, 0, 100.0};
    LeaderboardService service(*store_, policy_);
    Submission on_machine = result("Core", 3000);
    on_machine.machine_id = "machine-1";
    const std::int64_t first = submit(on_machine, "192.0.2.0/24").id;
    submit(result("Core", 3000), "198.51.100.0/24");
    submit(result("Fake", 9000), "203.0.113.0/24");
    submit(result("Fake", 9000), "203.0.113.0/24");
    submit(result("Core", 3000), "203.0.113.0/24");

    struct Case {
        HideTarget target;
        std::string value;
        std::int64_t changed;
        std::vector<RankingRow> ranking_while_hidden;
    };
    // The network sent both Fake runs and one Core run, hence 3 changed and two Core runs left.
    // The machine and the submission id both point to the first Core result, so the last two cases
    // end in the same ranking.
    const std::vector<Case> cases = {
        {HideTarget::network, "203.0.113.0/24", 3, {{"Core", 3000, 2}}},
        {HideTarget::processor, "Fake", 2, {{"Core", 3000, 3}}},
        {HideTarget::machine, "machine-1", 1, {{"Fake", 9000, 2}, {"Core", 3000, 2}}},
        {HideTarget::submission, std::to_string(first), 1, {{"Fake", 9000, 2}, {"Core", 3000, 2}}},
    };
    const std::vector<RankingRow> everything = {{"Fake", 9000, 2}, {"Core", 3000, 3}};
    ASSERT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              everything);
    // Each case restores what it hid and checks the full ranking again, so the next one starts
    // from the same state. The log checks further down need the network case to stay first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(store_->hide(c.target, c.value, true, test::long_deadline()), c.changed);
        EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
                  c.ranking_while_hidden);
        EXPECT_EQ(store_->hide(c.target, c.value, false, test::long_deadline()), c.changed);
        EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
                  everything);
    }
    EXPECT_FALSE(store_->public_results(test::long_deadline()).empty());
    const auto log = store_->action_log(test::long_deadline());
    // Four cases with one hide and one restore each make eight entries, oldest first.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_NE(log[0].find("hide network 203.0.113.0/24: 3 result(s) hidden"), std::string::npos)
        << log[0];
    EXPECT_NE(log[1].find("restore network 203.0.113.0/24: 3 result(s) restored"),
              std::string::npos)
        << log[1];
    EXPECT_EQ(log[0].substr(0, 2), "20") << "each line starts with its time";
}

TEST_P(TrustContract, HidesAreRulesForLaterResultsUntilRestored) {
    open_store();
    policy_ = {1, 0, 100.0};
    LeaderboardService service(*store_, policy_);
    submit(result("Core", 3000), "192.0.2.0/24");
    submit(result("Fake", 9000), "203.0.113.0/24");
    Submission on_machine = result("Core", 3100);
    on_machine.machine_id = "machine-1";
    submit(on_machine, "198.51.100.0/24");

    struct Case {
        HideTarget target;
        std::string value;
        Submission later;  // sent after the hide
        std::string network;
        std::vector<RankingRow> ranking_while_hidden;
    };
    // The order of these cases is part of the expected rankings: each later result is restored at
    // the end of its case and counts from then on. Fake goes from one run to two after the first
    // case; Core has 3000 and 3100, median 3050, until the second case adds its 2000.
    const std::vector<Case> cases = {
        // The rule is on the key: a look-alike spelling is hidden too.
        {HideTarget::processor, "Fake", result("FAKE", 9000), "100.64.0.0/24", {{"Core", 3050, 2}}},
        // The restored FAKE above counts for Fake now.
        {HideTarget::network,
         "203.0.113.0/24",
         result("Core", 2000),
         "203.0.113.0/24",
         {{"Fake", 9000, 1}, {"Core", 3050, 2}}},
        // So does the restored 2000 for Core: 3000 and 2000 are left without machine-1's.
        {HideTarget::machine,
         "machine-1",
         on_machine,
         "100.65.0.0/24",
         {{"Fake", 9000, 2}, {"Core", 2500, 2}}},
    };
    const std::vector<RankingRow> everything = {{"Fake", 9000, 1}, {"Core", 3050, 2}};
    ASSERT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              everything);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_GT(store_->hide(c.target, c.value, true, test::long_deadline()), 0);
        // The sender is not refused and gets an id as usual; the rule shows only in the hidden
        // flag of the stored result.
        const AddOutcome later = submit(c.later, c.network);
        ASSERT_TRUE(later.refusal.empty());
        EXPECT_TRUE(store_->result(later.id, test::long_deadline())->hidden);
        EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
                  c.ranking_while_hidden);
        // Restored, the later result counts as well; hidden again, it stays out.
        EXPECT_GT(store_->hide(c.target, c.value, false, test::long_deadline()), 1);
        EXPECT_FALSE(store_->result(later.id, test::long_deadline())->hidden);
        // More than one each time: what was there when the rule was set and the result that came
        // after it. The last call lifts the rule so that it does not reach into the next case.
        EXPECT_GT(store_->hide(c.target, c.value, true, test::long_deadline()), 1);
        EXPECT_GT(store_->hide(c.target, c.value, false, test::long_deadline()), 1);
    }
    // A result two rules cover stays hidden while one of them is left.
    Submission both = result("Fake", 9000);
    both.machine_id = "machine-2";
    const std::int64_t id = submit(both, "100.66.0.0/24").id;
    // Both rules now cover the result. Lifting one has to look at the rules that remain; simply
    // clearing the flag would bring the result back while its machine is still hidden.
    store_->hide(HideTarget::processor, "Fake", true, test::long_deadline());
    store_->hide(HideTarget::machine, "machine-2", true, test::long_deadline());
    store_->hide(HideTarget::processor, "Fake", false, test::long_deadline());
    EXPECT_TRUE(store_->result(id, test::long_deadline())->hidden);
    store_->hide(HideTarget::machine, "machine-2", false, test::long_deadline());
    EXPECT_FALSE(store_->result(id, test::long_deadline())->hidden);
}

// A result stored hidden by a rule is checked against its processor's figure all the same:
// restoring the rule must not count a result the window would have set aside.
TEST_P(TrustContract, ARestoredResultIsStillSetAsideWhenFarFromTheFigure) {
    open_store();
    policy_ = {1, 0, 30.0};
    LeaderboardService service(*store_, policy_);
    submit(result("Core", 3000), "192.0.2.0/24");
    // Set before this network has sent anything, so both results below arrive hidden.
    store_->hide(HideTarget::network, "203.0.113.0/24", true, test::long_deadline());
    // With 3000 established, 30 % is 900 either way: 9000 lies outside 2100 to 3900 and 3100
    // inside. The hidden 9000 must not move the figure, or the 3100 after it would be measured
    // against the wrong value.
    const AddOutcome far = submit(result("Core", 9000), "203.0.113.0/24");
    const AddOutcome near = submit(result("Core", 3100), "203.0.113.0/24");
    ASSERT_TRUE(far.refusal.empty() && near.refusal.empty());
    EXPECT_TRUE(store_->result(far.id, test::long_deadline())->hidden);

    store_->hide(HideTarget::network, "203.0.113.0/24", false, test::long_deadline());
    EXPECT_FALSE(store_->result(far.id, test::long_deadline())->hidden);
    // If the 9000 counted, its network would average 6050 and the median of the two networks would
    // be 4525. Set aside, it leaves 3000 and 3100, median 3050, over two runs.
    EXPECT_TRUE(store_->result(far.id, test::long_deadline())->outlier);
    EXPECT_FALSE(store_->result(near.id, test::long_deadline())->outlier);
    EXPECT_EQ(service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              (std::vector<RankingRow>{{"Core", 3050, 2}}));
}

TEST_P(TrustContract, AGrownRankingHoldsNewNamesAtTheTopForApproval) {
    open_store();
    LeaderboardService service(*store_, policy_);
    // Eleven processors confirmed by three networks each: the first ten while the ranking is
    // young, which approves them; the eleventh is new and below them.
    const auto confirm = [&](const std::string& cpu, std::int32_t score, int first) {
        // Three networks meet the confirmation rule of policy_. Their keys come from consecutive
        // numbers starting at first, so callers must pass ranges that do not overlap to keep the
        // networks distinct.
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(submit(result(cpu, score), std::to_string(first + k) + ".0.0.0/24")
                            .refusal.empty());
        }
    };
    // Real 0 to Real 9 score 1000 to 1090 and use the networks numbered 10 to 39, three each. No
    // network brings more than one new name, so the limit of two a day is not reached.
    for (int i = 0; i < 10; ++i) {
        confirm("Real " + std::to_string(i), 1000 + 10 * i, 10 + 3 * i);
    }
    // Confirmed by networks 50 to 52. At 500 it joins the ranking in last place without an
    // approval, although ten names are ranked already.
    confirm("Low", 500, 50);
    EXPECT_EQ(
        service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()).size(),
        11u);
    EXPECT_EQ(
        service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()).back().cpu,
        "Low");
    // A new name above them waits, however many networks send it.
    for (int k = 0; k < 6; ++k) {
        submit(result("Fake", 9000), std::to_string(60 + k) + ".0.0.0/24");
    }
    // view keeps held names apart from ranked ones, so Fake can be seen waiting, with twice the
    // networks it needs, while Real 9 still leads with 1090.
    const auto view = service.view(RankingType::single, kNewestScoreVersion, test::long_deadline());
    EXPECT_EQ(names(view.split.held), std::vector<std::string>{"Fake"});
    EXPECT_EQ(view.split.ranked.front().cpu, "Real 9");
    EXPECT_EQ(store_->approve("FAKE", test::long_deadline()), 1)
        << "approved by another spelling of its key";
    EXPECT_EQ(
        service.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()).front(),
        (RankingRow{"FAKE", 9000, 6}))
        << "shown as approved";
}

// The tables of the first release, exactly as it created them, with its running totals.
constexpr const char* kFirstReleaseSqlite = R"sql(
CREATE TABLE submissions (
    id INTEGER PRIMARY KEY,
    cpu_name TEXT NOT NULL,
    type TEXT NOT NULL,
    score INTEGER NOT NULL,
    threads INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE ranking_totals (
    type TEXT NOT NULL,
    cpu TEXT NOT NULL,
    total_score INTEGER NOT NULL,
    runs INTEGER NOT NULL,
    PRIMARY KEY (type, cpu)
) WITHOUT ROWID;
)sql";

// Has two tables more than the SQLite schema, and the upgrade must cope with finding them. The
// CHECK together with the primary key limits ranking_revision to a single row.
constexpr const char* kFirstReleasePostgres = R"sql(
CREATE TABLE submissions (
    id BIGSERIAL PRIMARY KEY,
    cpu_name TEXT NOT NULL,
    type TEXT NOT NULL,
    score INTEGER NOT NULL,
    threads INTEGER NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE ranking_totals (
    type TEXT NOT NULL,
    cpu TEXT NOT NULL,
    total_score BIGINT NOT NULL,
    runs BIGINT NOT NULL,
    PRIMARY KEY (type, cpu)
);
CREATE TABLE ranking_revision (
    only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),
    revision BIGINT NOT NULL
);
INSERT INTO ranking_revision (only_row, revision) VALUES (TRUE, 0);
CREATE TABLE submission_windows (
    client TEXT PRIMARY KEY,
    recent TIMESTAMPTZ[] NOT NULL,
    allowed BOOLEAN NOT NULL
);
)sql";

// Names only columns that both schemas have, so one script serves both stores. The ids are left to
// the database and count from 1 in this order, which the lookup by id relies on. The totals agree
// with the rows: Old A has 1000 + 1001 = 2001 over 2 runs.
constexpr const char* kFirstReleaseRows = R"sql(
INSERT INTO submissions (cpu_name, type, score, threads) VALUES
    ('Old A', 'single', 1000, 1), ('Old A', 'single', 1001, 1), ('Old B', 'single', 1500, 1),
    ('Old B', 'multi', 20000, 8);
INSERT INTO ranking_totals (type, cpu, total_score, runs) VALUES
    ('single', 'Old A', 2001, 2), ('single', 'Old B', 1500, 1), ('multi', 'Old B', 20000, 1);
)sql";

TEST_P(TrustContract, FirstReleaseDatabaseIsUpgradedInPlaceAndKeepsItsRankings) {
    const Backend backend = GetParam();
    // The old tables are created and filled before open_store, so that opening the store is what
    // upgrades them.
    execute_sql(backend, database_,
                backend == Backend::sqlite ? kFirstReleaseSqlite : kFirstReleasePostgres);
    execute_sql(backend, database_, kFirstReleaseRows);
    open_store();
    // Old A averages 1000.5, which is cut to 1000. Both names rank although policy_ asks for three
    // networks; the old tables have no column that could tell networks apart.
    LeaderboardService service(*store_, policy_);
    // The earlier results form the four-key ranking, averaged as before and ranked at once.
    EXPECT_EQ(service.ranking(RankingType::single, kUnversioned, test::long_deadline()),
              (std::vector<RankingRow>{{"Old B", 1500, 1}, {"Old A", 1000, 2}}));
    EXPECT_EQ(service.ranking(RankingType::multi, kUnversioned, test::long_deadline()),
              (std::vector<RankingRow>{{"Old B", 20000, 1}}));
    const auto old = store_->result(1, test::long_deadline());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->submission.cpu_name, "Old A");
    EXPECT_EQ(old->submission.score_version, kUnversioned);
    // The old table had no such column, so the value must be absent and not zero.
    EXPECT_FALSE(old->submission.time_seconds.has_value());

    // New results join, and opening the upgraded database again changes nothing.
    ASSERT_TRUE(submit(result("Old A", 1002), "192.0.2.0/24").refusal.empty());
    // The same name now gets one run in each of two rankings. This one joins the earlier results:
    // 1000, 1001 and 1003 have the median 1001 over 3 runs, while the 1002 above stands alone
    // under the newest score version.
    Submission four_keys = result("Old A", 1003);
    four_keys.score_version = kUnversioned;
    ASSERT_TRUE(submit(four_keys, "192.0.2.0/24").refusal.empty());
    // Closed first, so the second opening meets a database that is already upgraded. Migrating the
    // earlier rows twice would show as more than 3 runs for Old A.
    store_.reset();
    open_store();
    LeaderboardService reopened(*store_, policy_);
    EXPECT_EQ(reopened.ranking(RankingType::single, kUnversioned, test::long_deadline()),
              (std::vector<RankingRow>{{"Old B", 1500, 1}, {"Old A", 1001, 3}}));
    // Old A ranks here with a single network, though policy_ asks for three.
    EXPECT_EQ(reopened.ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              (std::vector<RankingRow>{{"Old A", 1002, 1}}));
}

// Rows of an earlier release with names that differ only in case, width or an accent.
constexpr const char* kLookAlikeRows = R"sql(
INSERT INTO submissions (cpu_name, type, score, threads) VALUES
    ('Core i7', 'single', 1000, 1), ('CORE I7', 'single', 1100, 1),
    ('Ｃｏｒｅ i7', 'single', 1200, 1), ('Córe i7', 'multi', 9000, 8);
)sql";

TEST_P(TrustContract, EarlierNamesAreMigratedToTheirKeysInPlace) {
    const Backend backend = GetParam();
    execute_sql(backend, database_,
                backend == Backend::sqlite ? kFirstReleaseSqlite : kFirstReleasePostgres);
    // Only submissions is filled and ranking_totals stays empty, so the rankings below have to
    // come from the results themselves.
    execute_sql(backend, database_, kLookAlikeRows);
    open_store();
    LeaderboardService service(*store_, policy_);
    // One processor under the spelling first seen, each result its own network as before.
    EXPECT_EQ(service.ranking(RankingType::single, kUnversioned, test::long_deadline()),
              (std::vector<RankingRow>{{"Core i7", 1100, 3}}));
    // The only multi result was sent with an accent, yet it is shown as Core i7: the shown
    // spelling goes with the key and is shared by the single and multi rankings.
    EXPECT_EQ(service.ranking(RankingType::multi, kUnversioned, test::long_deadline()),
              (std::vector<RankingRow>{{"Core i7", 9000, 1}}));
    // The results keep the spellings they were sent with.
    EXPECT_EQ(store_->result(2, test::long_deadline())->submission.cpu_name, "CORE I7");
    // A new result under another spelling joins the same processor, and hiding by one
    // spelling hides them all.
    ASSERT_TRUE(submit(result("core i7", 1050), "192.0.2.0/24").refusal.empty());
    // Five are the three single rows and the multi row from before plus the new one, so the rule
    // reaches across ranking types and score versions.
    EXPECT_EQ(store_->hide(HideTarget::processor, "CORE i7", true, test::long_deadline()), 5);
    EXPECT_TRUE(service.ranking(RankingType::single, kUnversioned, test::long_deadline()).empty());
}

// The indexes as the release before the pages' index left them, and its schema version.
constexpr const char* kBeforePageIndex = R"sql(
DROP INDEX submissions_visible_by_key;
DROP INDEX submissions_by_key;
CREATE INDEX submissions_by_key ON submissions (cpu_key);
UPDATE schema_version SET version = 3;
)sql";

TEST_P(TrustContract, DatabaseBeforeThePageIndexGainsItAndKeepsItsResults) {
    const Backend backend = GetParam();
    // A database of the current schema is built and filled first, then taken back by
    // kBeforePageIndex, so the index has to be added over existing results.
    open_store();
    std::vector<std::int64_t> ids;
    for (const char* network :
         {"192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24", "198.18.0.0/24"}) {
        ids.push_back(submit(result("Ryzen", 1000), network).id);
        ids.push_back(submit(result("Ryzen", 9000, RankingType::multi), network).id);
    }
    // The last id is the multi run of the fourth network. Hiding it leaves three networks for
    // multi, just enough to rank, and gives the upgrade a hidden flag to preserve.
    ASSERT_EQ(store_->hide(HideTarget::submission, std::to_string(ids.back()), true,
                           test::long_deadline()),
              1);
    const auto single =
        LeaderboardService(*store_, policy_)
            .ranking(RankingType::single, kNewestScoreVersion, test::long_deadline());
    const auto multi = LeaderboardService(*store_, policy_)
                           .ranking(RankingType::multi, kNewestScoreVersion, test::long_deadline());
    ASSERT_EQ(single, (std::vector<RankingRow>{{"Ryzen", 1000, 4}}));
    ASSERT_EQ(multi, (std::vector<RankingRow>{{"Ryzen", 9000, 3}}));
    store_.reset();
    // Run only after the store is closed. The DROP INDEX statements have no IF EXISTS, so the
    // script fails the test when the current schema lacks one of the indexes.
    execute_sql(backend, database_, kBeforePageIndex);

    open_store();
    EXPECT_EQ(sql_number(backend, database_, "SELECT version FROM schema_version"), kSchemaVersion);
    const bool sqlite = backend == Backend::sqlite;
    EXPECT_EQ(sql_number(backend, database_,
                         sqlite ? "SELECT COUNT(*) FROM pragma_index_info("
                                  "'submissions_visible_by_key')"
                                : "SELECT COUNT(*) FROM pg_indexes "
                                  "WHERE indexname = 'submissions_visible_by_key'"),
              sqlite ? 9 : 1);
    // The name alone proves nothing, since kBeforePageIndex leaves a one-column index under it.
    // With that one still in place SQLite would count 1 instead of 2, and the PostgreSQL pattern
    // would match nothing and count 0.
    EXPECT_EQ(sql_number(backend, database_,
                         sqlite ? "SELECT COUNT(*) FROM pragma_index_info('submissions_by_key')"
                                : "SELECT COUNT(*) FROM pg_indexes WHERE indexname = "
                                  "'submissions_by_key' AND indexdef LIKE '%(cpu_key, id)'"),
              sqlite ? 2 : 1);
    for (const std::int64_t id : ids) {
        const auto stored = store_->result(id, test::long_deadline());
        ASSERT_TRUE(stored) << id;
        EXPECT_EQ(stored->submission.cpu_name, "Ryzen");
        EXPECT_EQ(stored->hidden, id == ids.back());
    }
    EXPECT_EQ(LeaderboardService(*store_, policy_)
                  .ranking(RankingType::single, kNewestScoreVersion, test::long_deadline()),
              single);
    EXPECT_EQ(LeaderboardService(*store_, policy_)
                  .ranking(RankingType::multi, kNewestScoreVersion, test::long_deadline()),
              multi);
    // Opened again, it is left as it is.
    store_.reset();
    open_store();
    EXPECT_EQ(sql_number(backend, database_, "SELECT version FROM schema_version"), kSchemaVersion);
}

TEST_P(TrustContract, DatabaseOfANewerSchemaIsRefused) {
    open_store();
    store_.reset();
    // The store was opened once so that schema_version exists. 99 has to stay above kSchemaVersion
    // for this test to keep its meaning.
    execute_sql(GetParam(), database_, "UPDATE schema_version SET version = 99");
    EXPECT_THROW(open_store(), StoreError);
}

// Runs each TEST_P above once for each store, so the expected values must hold for both; GetParam
// tells the tests which SQL to use where the two differ.
INSTANTIATE_TEST_SUITE_P(Stores, TrustContract, testing::Values(Backend::sqlite, Backend::postgres),
                         test::backend_name);

TEST(NetworkOf, GroupsAddressesAsOneOperatorHoldsThem) {
    struct Case {
        std::string address;
        std::string network;
    };
    // IPv4 keeps its first three bytes and IPv6 its first four groups, which are all zero for ::1.
    // An IPv4 address written in IPv6 form falls into the IPv4 group, so one sender does not count
    // as two networks. Text that is no address comes back unchanged.
    const std::vector<Case> cases = {
        {"203.0.113.77", "203.0.113.0/24"},          {"203.0.113.0", "203.0.113.0/24"},
        {"::ffff:203.0.113.9", "203.0.113.0/24"},    {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"}, {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(network_of(c.address), c.network) << c.address;
    }
}

TEST(ProcessorFigures, EachNetworkWeighsOnceAndTheMedianIsEstablished) {
    // Network a sent many runs; b and c one each.
    const std::vector<NetworkTotal> totals = {
        {"P", "a", 9 * 1000, 9}, {"P", "b", 6000, 1}, {"P", "c", 2000, 1}, {"Q", "a", 7, 2}};
    // The totals hold a processor, a network, a score sum and a run count, so network a averages
    // 9000 / 9 = 1000 for P. The mean of the three networks would be 3000 and the mean over 11
    // runs 1545, so 2000 tells the median from both.
    const auto figures = processor_figures(totals, SubmitPolicy{});
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].cpu, "P");
    EXPECT_EQ(figures[0].avg_score, 2000);  // the median of 1000, 6000 and 2000, not their mean
    EXPECT_EQ(figures[0].runs, 11);
    EXPECT_EQ(figures[0].networks, 3u);
    EXPECT_DOUBLE_EQ(figures[0].established, 2000.0);
    EXPECT_EQ(figures[1].avg_score, 3) << "one network: its exact mean, truncated";
}

TEST(Percentile, InterpolatesBetweenNearestRanks) {
    // The position is the fraction times the last index, in values sorted upwards: 0.1 of 10 is
    // index 1, which holds 20. With two values 0.5 falls halfway between them and gives 1.5; a
    // single value has last index 0 and is itself the answer.
    const std::vector<double> values = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
    EXPECT_DOUBLE_EQ(percentile(values, 0.5), 60);
    EXPECT_DOUBLE_EQ(percentile(values, 0.1), 20);
    EXPECT_DOUBLE_EQ(percentile(values, 0.9), 100);
    EXPECT_DOUBLE_EQ(percentile({1, 2}, 0.5), 1.5);
    EXPECT_DOUBLE_EQ(percentile({7}, 0.9), 7);
}

}  // namespace
}  // namespace quilvane
