// The PostgreSQL backend when the database stalls or holds a lock: requests end by their
// deadline, rankings come from memory with their age, nothing commits after its client was
// told it failed, and submissions that do not touch the same data commit side by side.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "postgres_cluster.h"
#include "server/api/leaderboard_api.h"
#include "server/api/pages/page_site.h"
#include "server/store/backend.h"
#include "server/store/postgres/postgres_connection.h"
#include "server/store/postgres/postgres_pool.h"
#include "server/store/postgres/postgres_submit_limiter.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One cluster serves the whole suite, since starting it means running initdb, while each test
// works in a database of its own. The cluster is static and made by the first test that finds the
// binaries; TearDownTestSuite() stops it after the last one.
class PostgresOutage : public testing::Test {
  protected:
    static void TearDownTestSuite() { cluster_.reset(); }

    void SetUp() override {
        const auto binaries = test::PostgresCluster::find_binaries();
        if (!binaries) {
            // Skipping in SetUp() returns at once and keeps the test body from running, so the
            // bodies can rely on cluster_ and uri_ being set.
            GTEST_SKIP() << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
        }
        if (!cluster_) {
            cluster_ = std::make_unique<test::PostgresCluster>(*binaries);
        }
        uri_ = cluster_->create_database();
    }

    // A connection of the test's own, outside the service.
    std::unique_ptr<PGconn, decltype(&PQfinish)> connect() const {
        return {PQconnectdb(uri_.c_str()), &PQfinish};
    }

    static bool run(PGconn* connection, const char* sql) {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql),
                                                                   &PQclear);
        // PGRES_TUPLES_OK is the success status of statements that return rows. A broken
        // connection gives a null result, which counts as failure.
        const auto status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    static int count(PGconn* connection, const char* sql) {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql),
                                                                   &PQclear);
        // A query that fails gives -1, which no COUNT(*) can return, so a check that expects 0
        // rows cannot pass because of an error.
        return PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1
                   ? std::stoi(PQgetvalue(result.get(), 0, 0))
                   : -1;
    }

    inline static std::unique_ptr<test::PostgresCluster> cluster_;
    std::string uri_;
};

constexpr const char* kVersioned =
    R"({"cpu_name":"%s","score":10000,"score_version":2,"threads":1,"time_seconds":30,)"
    R"("type":"single","valid":true})";

std::string body(const std::string& cpu) {
    std::string text = kVersioned;
    // The %s is a plain two-character marker, not a printf format. The name goes in unescaped, so
    // it must hold no quote or backslash.
    return text.replace(text.find("%s"), 2, cpu);
}

// Calls work on its own thread; an answer that takes longer than limit is a failure.
template <class Work>
auto within(std::chrono::seconds limit, Work work) {
    // The future of std::async joins its thread when destroyed. After a timeout the failure is
    // recorded at once, but this function returns only when the work has ended. An exception
    // thrown by work in time comes out of get().
    auto answer = std::async(std::launch::async, std::move(work));
    const bool ended = answer.wait_for(limit) == std::future_status::ready;
    EXPECT_TRUE(ended) << "no answer within " << limit.count() << " s";
    return ended ? std::optional(answer.get()) : std::nullopt;
}

TEST_F(PostgresOutage, StalledDatabaseAnswersByTheDeadlineAndCommitsNothingLater) {
    const Backend backend = open_backend(uri_);
    LeaderboardService service(*backend.store, SubmitPolicy{1, 0, 10000.0, 16, 48, 0});
    RateLimiter limiter(0, 1min);
    LeaderboardApi api(service, limiter);
    PageSite pages(service);
    // These requests run while the database still answers, and they fill the memory from which the
    // rankings are served during the pause. Without them the stalled requests would have no
    // "Before" to show.
    ASSERT_EQ(api.post_submission(body("Before"), "192.0.2.1", {}, test::long_deadline()).status,
              200);
    ASSERT_EQ(pages.front("", test::long_deadline()).status, 200);  // both rankings now in memory
    ASSERT_FALSE(api.get_ranking("single", std::nullopt, test::long_deadline()).age)
        << "a fresh ranking carries no age";

    cluster_->pause();
    auto request = [&](auto call) {
        // Each call gets a deadline 2 s from its own start, while the test waits 10 s. The 8 s
        // between them absorb a slow machine, yet still expose a call that ignores its deadline.
        return within(10s, [&api, call] { return call(api, Clock::now() + 2s); });
    };
    const auto abandoned = request([](LeaderboardApi& a, Deadline d) {
        return a.post_submission(body("Abandoned"), "192.0.2.1", {}, d);
    });
    // within() gives nullopt on a timeout, so each answer is asserted before it is dereferenced.
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(abandoned->status, 503) << abandoned->body;
    const auto ranking = request(
        [](LeaderboardApi& a, Deadline d) { return a.get_ranking("single", std::nullopt, d); });
    ASSERT_TRUE(ranking);
    EXPECT_EQ(ranking->status, 200);
    EXPECT_NE(ranking->body.find("Before"), std::string::npos);
    EXPECT_TRUE(ranking->age) << "a ranking served from memory says how old it is";
    const auto page = request([&pages](LeaderboardApi&, Deadline d) { return pages.front("", d); });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("The database cannot be reached"), std::string::npos);
    EXPECT_NE(page->body.find("Before"), std::string::npos);
    const auto result = request([](LeaderboardApi& a, Deadline d) { return a.get_result("1", d); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503) << "what is not in memory is unavailable";

    cluster_->resume();
    // The pool reconnects on its own; the next requests are served from the database again.
    bool stored_again = false;
    // Each try has a fresh 2 s deadline, and the 250 ms pauses alone give the pool about 10 s to
    // recover over 40 tries. Retrying is sound only because a submission answered 503 is not
    // stored; otherwise the total counted at the end would exceed 2.
    for (int attempt = 0; attempt < 40 && !stored_again; ++attempt) {
        stored_again =
            api.post_submission(body("After"), "192.0.2.1", {}, Clock::now() + 2s).status == 200;
        if (!stored_again) {
            std::this_thread::sleep_for(250ms);
        }
    }
    EXPECT_TRUE(stored_again);
    // The missing age shows that the ranking comes from the database again and not from the copy
    // used during the pause.
    EXPECT_FALSE(api.get_ranking("single", std::nullopt, test::long_deadline()).age);
    const auto check = connect();
    EXPECT_EQ(count(check.get(), "SELECT COUNT(*) FROM submissions WHERE cpu_name = 'Abandoned'"),
              0)
        << "a submission answered 503 is never stored";
    // One "Before" and one "After": neither the abandoned submission nor a failed retry left a
    // row.
    EXPECT_EQ(count(check.get(), "SELECT COUNT(*) FROM submissions"), 2);
}

TEST_F(PostgresOutage, CommitRefusedWhenTheServerReachesItPastTheDeadline) {
    const PostgresSettings settings{uri_};
    PostgresConnection connection(settings, Clock::now() + 5s);
    // The setup statements get this distant deadline, so that only the commit itself is tested
    // against a tight one.
    const auto far = Clock::now() + 10s;
    connection.execute_script("CREATE TABLE kept (x INTEGER)", far);
    // The server has worked 0.4 s inside each transaction. The commit is told the request
    // has `budget` left past the margin, counted from a `begun` taken only now: the client
    // sees time enough, and only the server's own clock can tell that the transaction ran
    // past it.
    struct Case {
        std::chrono::milliseconds budget;
        bool committed;
    };
    // By the time of the commit the transaction is at least 400 ms old on the server. That is past
    // a budget of 100 ms, so the first case is refused, and well within 3000 ms, so the second
    // commits.
    for (const Case& c : {Case{100ms, false}, Case{3000ms, true}}) {
        connection.execute_script("BEGIN", far);
        connection.query("INSERT INTO kept (x) VALUES (1)", {}, far);
        connection.query("SELECT pg_sleep(0.4)", {}, far);
        const auto begun = Clock::now();
        if (c.committed) {
            EXPECT_NO_THROW(connection.commit_in_time(begun, begun + 1s + c.budget));
        } else {
            // The refusal must arrive as a StoreError. The rollback then ends the transaction, so
            // that the next case's BEGIN opens a new one on the same connection.
            EXPECT_THROW(connection.commit_in_time(begun, begun + 1s + c.budget), StoreError);
            connection.execute_script("ROLLBACK", far);
        }
    }
    const auto check = connect();
    // Both cases inserted a row, so exactly 1 means that the refused one left nothing and the
    // accepted one was kept.
    EXPECT_EQ(count(check.get(), "SELECT COUNT(*) FROM kept"), 1);
}

TEST_F(PostgresOutage, SubmissionsOfDifferentProcessorsCommitSideBySide) {
    const Backend backend = open_backend(uri_);
    const SubmitPolicy policy{1, 3, 10000.0, 16, 48, 0};
    Submission blocked;
    blocked.cpu_name = "Blocked";
    blocked.score = 1000;
    blocked.threads = 1;
    // The two submissions differ only in name here, and are sent from different networks below, so
    // neither should need a row that the other holds.
    Submission free = blocked;
    free.cpu_name = "Free";

    // Another session is introducing the same name and has not committed: the first
    // submission waits for it inside the database.
    const auto holder = connect();
    ASSERT_TRUE(run(holder.get(), "BEGIN"));
    // The key must equal the one the store derives from "Blocked"; otherwise the first submission
    // would not wait and the timeout check below would fail.
    ASSERT_TRUE(run(holder.get(),
                    "INSERT INTO processor_keys (cpu_key, spelling, network, first_at) "
                    "VALUES ('blocked', 'Blocked', 'elsewhere', '')"));
    // The 30 s deadline has to outlast all the steps up to the ROLLBACK, or the wait would end by
    // itself. It also bounds the delay when an assertion returns early, because this future is
    // destroyed, and its thread joined, before holder closes its connection.
    auto waiting = std::async(std::launch::async, [&] {
        return backend.store->add(blocked, "198.51.100.0/24", policy, Clock::now() + 30s);
    });
    // The pause gives the other thread time to reach the lock; a zero wait then only polls whether
    // it has finished.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(waiting.wait_for(0s), std::future_status::timeout);

    // Queued behind the blocked submission, this one would miss its 5 s deadline, as the lock is
    // released only further down.
    const auto other = within(
        10s, [&] { return backend.store->add(free, "203.0.113.0/24", policy, Clock::now() + 5s); });
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->refusal.empty());
    // The first submission is still waiting, so the second did not succeed merely because the lock
    // had gone.
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
    const auto check = connect();
    EXPECT_EQ(count(check.get(), "SELECT COUNT(*) FROM submissions WHERE cpu_name = 'Free'"), 1)
        << "answered only once committed";

    // Rolling back withdraws the holder's key, so the waiting insert goes ahead as the first use
    // of the name and is accepted.
    ASSERT_TRUE(run(holder.get(), "ROLLBACK"));
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waiting.get().refusal.empty());
    EXPECT_EQ(count(check.get(), "SELECT COUNT(*) FROM submissions"), 2);
}

TEST_F(PostgresOutage, LimiterSetsUpItsOwnTable) {
    // The database is new and no backend has been opened on it, so the limiter cannot lean on
    // tables made by other code. With 1 place in 60 s, the first call takes it and the second is
    // refused.
    auto pool = std::make_shared<PostgresPool>(PostgresSettings{uri_});
    PostgresSubmitLimiter limiter(pool, 1, 60s);
    EXPECT_TRUE(limiter.allow("192.0.2.1", {}, test::long_deadline()));
    EXPECT_FALSE(limiter.allow("192.0.2.1", {}, test::long_deadline()));
}

TEST_F(PostgresOutage, LimiterKeepsAnEarlierReleasesWindowsInAnUnloggedTable) {
    // An earlier release's table, logged, where one client has used its place.
    const auto earlier = connect();
    // The table must exist before the limiter is constructed, so that the limiter meets it with a
    // row inside and has to convert it, not create it.
    ASSERT_TRUE(run(earlier.get(),
                    "CREATE TABLE submission_windows (client TEXT PRIMARY KEY, "
                    "recent TIMESTAMPTZ[] NOT NULL, allowed BOOLEAN NOT NULL)"));
    ASSERT_TRUE(run(earlier.get(),
                    "INSERT INTO submission_windows VALUES ('192.0.2.1', ARRAY[now()], TRUE)"));

    auto pool = std::make_shared<PostgresPool>(PostgresSettings{uri_});
    PostgresSubmitLimiter limiter(pool, 1, 60s);
    // In pg_class a relpersistence of 'u' marks an unlogged table, so a count of 1 proves the
    // conversion.
    EXPECT_EQ(count(earlier.get(),
                    "SELECT COUNT(*) FROM pg_class WHERE oid = 'submission_windows'::regclass "
                    "AND relpersistence = 'u'"),
              1)
        << "a check then waits for no flush of the log";
    EXPECT_FALSE(limiter.allow("192.0.2.1", {}, test::long_deadline()))
        << "the window survives the change";
    // A client without a row is still let in, so the refusal above comes from the kept window and
    // not from a limiter that refuses everyone.
    EXPECT_TRUE(limiter.allow("192.0.2.2", {}, test::long_deadline()));
}

}  // namespace
}  // namespace quilvane
