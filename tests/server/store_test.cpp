// The same contract for both stores: SQLite in a temporary file, PostgreSQL in a cluster
// the suite starts for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "server/api/leaderboard_service.h"
#include "server/limits/submit_limiter.h"
#include "server/store/backend.h"
#include "server/store/submission_store.h"
#include "store_fixture.h"
#include "test_support.h"

namespace quilvane {
namespace {

using test::Backend;

// Shares the fixture's one PostgreSQL cluster among its cases, while each case gets a database of
// its own, so ids start afresh.
class StoreContract : public test::StoreFixture {};

Submission run(std::string cpu, RankingType type, std::int32_t score) {
    Submission submission;
    submission.cpu_name = std::move(cpu);
    submission.type = type;
    submission.score = score;
    submission.threads = type == RankingType::single ? 1 : 8;
    return submission;
}

// A name ranks at its first result, and any network may bring any number of names.
constexpr SubmitPolicy kRelaxed{1, 0, 100.0, 16, 48, 0};

// ASSERT_TRUE leaves this helper and not the test that called it, so a refused result is reported
// while the test runs on.
void add(ISubmissionStore& store, const Submission& submission,
         const std::string& network = "192.0.2.0/24", const SubmitPolicy& policy = kRelaxed) {
    const AddOutcome outcome = store.add(submission, network, policy, test::long_deadline());
    ASSERT_TRUE(outcome.refusal.empty()) << outcome.refusal;
}

// The four-key ranking as the service ranks it under the relaxed policy.
std::vector<RankingRow> ranking(ISubmissionStore& store, RankingType type) {
    // Joins two separate reads, totals and names, without the service and its cache. Writers must
    // be done before it is called, or the two reads may see different states.
    return split_ranking(store.totals(type, kUnversioned, test::long_deadline()),
                         store.ranking_names(type, kUnversioned, test::long_deadline()), kRelaxed,
                         kMaxRankingRows)
        .ranked;
}

TEST_P(StoreContract, AveragesPerProcessorTruncatedAndOrdered) {
    auto store = open();
    add(*store, run("B", RankingType::single, 1000));
    add(*store, run("B", RankingType::single, 1001));  // mean 1000.5 -> 1000
    add(*store, run("A", RankingType::single, 1000));  // ties with B: A first
    add(*store, run("C", RankingType::single, 2999));
    add(*store, run("C", RankingType::single, 3000));  // mean 2999.5 -> 2999
    add(*store, run("A", RankingType::multi, 12000));  // other ranking, within A's bound
    // Order goes by the truncated mean: B's exact 1000.5 is above A's 1000, yet both rank as 1000
    // and the name decides. Each row holds name, mean and number of results.
    const std::vector<RankingRow> expected = {{"C", 2999, 2}, {"A", 1000, 1}, {"B", 1000, 2}};
    EXPECT_EQ(ranking(*store, RankingType::single), expected);
    EXPECT_EQ(ranking(*store, RankingType::multi), (std::vector<RankingRow>{{"A", 12000, 1}}));
}

TEST_P(StoreContract, NamesRankByKeyUnderTheSpellingFirstSeenAndOrderByBytes) {
    auto store = open();
    // "b" and "B" share a key, "a " and "a" too; "é" is "e" and ranks apart from both.
    for (const char* name : {"b", "B", "\xC3\xA9", "a ", "a"}) {
        // Equal scores leave the name alone to decide the order. Five results fall under three
        // keys, hence the run counts 2, 2 and 1.
        add(*store, run(name, RankingType::single, 10));
    }
    EXPECT_EQ(ranking(*store, RankingType::single),
              (std::vector<RankingRow>{{"a ", 10, 2}, {"b", 10, 2}, {"\xC3\xA9", 10, 1}}));
    // Each result keeps the spelling it was sent with.
    EXPECT_EQ(store->result(2, test::long_deadline())->submission.cpu_name, "B");
}

TEST_P(StoreContract, LimitsTheRanking) {
    auto store = open();
    // Scores run from 1000 to 1104. The best 100 are 1104 down to 1005, so the five from 1000 to
    // 1004 fall off the end.
    for (int i = 0; i < 105; ++i) {
        add(*store, run("cpu " + std::to_string(1000 + i), RankingType::multi, 1000 + i));
    }
    const auto rows = ranking(*store, RankingType::multi);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().cpu, "cpu 1104");
    EXPECT_EQ(rows.back().cpu, "cpu 1005");
}

TEST_P(StoreContract, SqlInNamesIsStoredAsText) {
    auto store = open();
    const std::string hostile = "x'); DROP TABLE submissions; -- \" ; DELETE FROM ranking_totals";
    add(*store, run(hostile, RankingType::single, 77));
    // This add would fail had the first name dropped the table, and finding both rows below shows
    // that nothing was deleted either.
    add(*store, run("after", RankingType::single, 5));
    const auto rows = ranking(*store, RankingType::single);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cpu, hostile);
}

TEST_P(StoreContract, ListSyntaxInNamesIsStoredAsText) {
    // Names travel to the database in lists as well as alone.
    auto store = open();
    // Each name has a meaning in list syntax such as PostgreSQL's array literals: the null word,
    // separator, braces, escape and quote.
    const std::vector<std::string> names = {"NULL", "a,b", "{braced}", "back\\slash \"quoted\"",
                                            "\"",   "\\"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Scores rise from 100 to 105 with the position, so the ranking must be the list reversed.
        add(*store, run(names[i], RankingType::single, 100 + static_cast<std::int32_t>(i)));
    }
    // A second 100 leaves the mean of NULL at 100, and so its last place, while giving the lookup
    // by name two results to find.
    add(*store, run("NULL", RankingType::single, 100));
    std::vector<std::string> ranked;
    for (const auto& row : ranking(*store, RankingType::single)) {
        ranked.push_back(row.cpu);
    }
    std::vector<std::string> expected(names.rbegin(), names.rend());
    EXPECT_EQ(ranked, expected);
    EXPECT_EQ(store->counted_results_of("NULL", test::long_deadline()).size(), 2u);
}

TEST_P(StoreContract, SurvivesReopening) {
    // The temporary store is destroyed at the end of the statement, so the next open() depends on
    // what the database kept and not on a live object.
    add(*open(), run("kept", RankingType::multi, 4321));
    EXPECT_EQ(ranking(*open(), RankingType::multi), (std::vector<RankingRow>{{"kept", 4321, 1}}));
}

TEST_P(StoreContract, ChangeTokenMovesWithCommitsOfOtherConnections) {
    auto reader = open();
    auto writer = open();
    LeaderboardService service(*reader, kRelaxed);
    // Asked before the write so that the service has an empty ranking it could keep; the same
    // question below must not be answered from it.
    EXPECT_TRUE(service.ranking(RankingType::single, kUnversioned, test::long_deadline()).empty());
    const std::uint64_t before = reader->change_token(test::long_deadline());
    add(*writer, run("elsewhere", RankingType::single, 900));
    EXPECT_NE(reader->change_token(test::long_deadline()), before);
    EXPECT_EQ(service.ranking(RankingType::single, kUnversioned, test::long_deadline()),
              (std::vector<RankingRow>{{"elsewhere", 900, 1}}));
}

TEST_P(StoreContract, CachedRankingReflectsEveryAcceptedSubmission) {
    auto store = open();
    LeaderboardService service(*store, kRelaxed);
    for (int i = 1; i <= 5; ++i) {
        service.submit(run("same", RankingType::single, 100 * i), "192.0.2.0/24",
                       test::long_deadline());
        const auto rows = service.ranking(RankingType::single, kUnversioned, test::long_deadline());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].runs, i);
        // The mean of 100, 200 and so on up to 100 * i is 50 * (i + 1): for i = 3, 600 / 3 = 200.
        // It is whole each time, so truncation plays no part.
        EXPECT_EQ(rows[0].avg_score, 50 * (i + 1));
    }
}

TEST_P(StoreContract, ConcurrentWritersLoseNothing) {
    auto store = open();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // t % 2 puts two threads on each name, so they contend for the same totals; 4
                // threads with 25 results each make the 100 expected below.
                add(*store, run("cpu " + std::to_string(t % 2), RankingType::multi, 1000));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto rows = ranking(*store, RankingType::multi);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].runs + rows[1].runs, 100);
}

TEST_P(StoreContract, TwoProcessesSubmittingTheSameNamesInOppositeOrdersLoseNothing) {
    // Each store stands for a server process; their submissions of shared names interleave in
    // batches of either order, and none may wait for the other in a circle.
    constexpr int kNames = 6;
    // A multiple of kNames, so each thread meets each name equally often, 60 / 6 = 10 times, and
    // eight threads give a name 80 results.
    constexpr int kPerThread = 60;
    auto forward = open();
    auto backward = open();
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&, t] {
            ISubmissionStore& store = t % 2 == 0 ? *forward : *backward;
            for (int i = 0; i < kPerThread; ++i) {
                // Even threads go up through the names and odd ones down: t = 0 starts 0, 1, 2 and
                // t = 1 starts 4, 3, 2. Opposite orders are what could make two transactions wait
                // for each other's rows.
                const int name = t % 2 == 0 ? (i + t) % kNames : kNames - 1 - (i + t) % kNames;
                // An exception leaving a thread's function would end the whole test program, so it
                // is turned into a failure here.
                EXPECT_NO_THROW(
                    add(store, run("cpu " + std::to_string(name), RankingType::multi, 1000)));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto rows = ranking(*forward, RankingType::multi);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kNames));
    for (const RankingRow& row : rows) {
        EXPECT_EQ(row.runs, 8 * kPerThread / kNames) << row.cpu;
    }
}

TEST_P(StoreContract, SubmitLimitIsExactAcrossConnections) {
    if (GetParam() == Backend::sqlite) {
        GTEST_SKIP() << "with SQLite the limit lives in the one server process";
    }
    // Two backends with a pool each, as two server processes have.
    auto first_backend = open_backend(database_, {20, std::chrono::seconds(60)});
    auto second_backend = open_backend(database_, {20, std::chrono::seconds(60)});
    ISubmitLimiter* first = first_backend.limiter.get();
    ISubmitLimiter* second = second_backend.limiter.get();
    std::atomic<int> allowed{0};
    std::vector<std::thread> clients;
    // Four clients with 10 tries each, so 20 go to either backend. If the backends counted apart,
    // each would let its 20 through and the total would be 40, not 20.
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            ISubmitLimiter& limiter = t % 2 == 0 ? *first : *second;
            for (int i = 0; i < 10; ++i) {
                allowed += limiter.allow("203.0.113.9", {}, test::long_deadline()) ? 1 : 0;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(allowed.load(), 20) << "40 tries against one limit of 20";
    EXPECT_TRUE(first->allow("198.51.100.1", {}, test::long_deadline()))
        << "addresses are counted apart";
    EXPECT_FALSE(second->allow("203.0.113.9", {}, test::long_deadline()));

    // A window of one second: the address is let in again once it has passed.
    auto brief = open_backend(database_, {1, std::chrono::seconds(1)}).limiter;
    EXPECT_TRUE(brief->allow("192.0.2.1", {}, test::long_deadline()));
    EXPECT_FALSE(brief->allow("192.0.2.1", {}, test::long_deadline()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(brief->allow("192.0.2.1", {}, test::long_deadline()));
}

// Every result counts, however far from its processor's figure.
void keep(ISubmissionStore& store, const Submission& submission) {
    add(store, submission, "192.0.2.0/24", SubmitPolicy{1, 0, 1000.0});
}

TEST_P(StoreContract, PublicResultsArePagedInIdOrderWithoutHiddenOnes) {
    auto store = open();
    for (int i = 1; i <= 7; ++i) {
        keep(*store, run("paged", RankingType::single, 100 * i));
    }
    store->hide(HideTarget::submission, "3", true, test::long_deadline());
    std::vector<std::int64_t> ids;
    // Each page starts after the last id of the one before: 0 gives 1 and 2, 2 gives 4 and 5, 5
    // gives 6 and 7, 7 gives none. Were the hidden result counted in the page size, the second
    // page would come back short and end the loop early.
    for (std::int64_t after = 0;;) {
        const auto page = store->public_results_after(after, 2, test::long_deadline());
        for (const StoredResult& result : page) {
            ids.push_back(result.id);
        }
        // A short page is the last. Leaving here also keeps back() from being called on an empty
        // page.
        if (page.size() < 2) {
            break;
        }
        after = page.back().id;
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7}));
}

TEST_P(StoreContract, MachineIdKeyIsMadeOnceAndKept) {
    const std::string key = open()->machine_id_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(open()->machine_id_key(), key) << "the same key after reopening";
    if (GetParam() == Backend::sqlite) {
        // Beside the database, for its owner's eyes only.
        const auto status = std::filesystem::status(database_ + ".key");
        // Masking with perms::all drops the set-id and sticky bits, leaving the nine permission
        // bits to be compared exactly.
        EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values(Backend::sqlite, Backend::postgres),
                         test::backend_name);

TEST(SqliteStoreErrors, DamagedMachineIdKeyIsAStoreError) {
    test::TempDir dir;
    const std::string database = (dir.path() / "leaderboard.db").string();
    open_submission_store(database);
    // The temporary stream is flushed and closed at the end of the statement, before the store
    // reads the file again.
    std::ofstream(database + ".key", std::ios::trunc) << "not a key\n";
    try {
        open_submission_store(database);
        FAIL() << "a damaged key was used";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("is not 64 hex digits"), std::string::npos)
            << error.what();
    }
}

// SQLite creates a missing file but not a missing directory, so opening fails.
TEST(SqliteStoreErrors, UnopenablePathIsAStoreError) {
    EXPECT_THROW(open_submission_store("/nonexistent-dir/sub/leaderboard.db"), StoreError);
}

// Nothing is expected to listen on port 1, and connect_timeout keeps a silent server from holding
// the test for much longer than 2 s.
TEST(PostgresStoreErrors, UnreachableServerIsAStoreError) {
    EXPECT_THROW(open_submission_store("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2"),
                 StoreError);
}

}  // namespace
}  // namespace quilvane
