// The same contract for both stores: SQLite in a temporary file, PostgreSQL in a cluster
// the suite starts for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "postgres_cluster.h"
#include "server/leaderboard_service.h"
#include "server/submission_store.h"
#include "server/submit_limiter.h"
#include "test_support.h"

namespace quilvane {
namespace {

enum class Backend { sqlite, postgres };

class StoreContract : public testing::TestWithParam<Backend> {
  protected:
    // One cluster for all PostgreSQL cases that run in this process, started by the first.
    static void TearDownTestSuite() { cluster_.reset(); }

    void SetUp() override {
        if (GetParam() == Backend::postgres) {
            const auto binaries = test::PostgresCluster::find_binaries();
            if (!binaries) {
                GTEST_SKIP()
                    << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); "
                       "install the postgresql package to run the PostgreSQL store tests";
            }
            if (!cluster_) {
                cluster_ = std::make_unique<test::PostgresCluster>(*binaries);
            }
            database_ = cluster_->create_database();
        } else {
            database_ = (dir_.path() / "leaderboard.db").string();
        }
    }

    std::unique_ptr<ISubmissionStore> open() { return open_submission_store(database_); }

    static std::unique_ptr<test::PostgresCluster> cluster_;
    test::TempDir dir_;
    std::string database_;
};

std::unique_ptr<test::PostgresCluster> StoreContract::cluster_;

Submission run(std::string cpu, RankingType type, std::int32_t score) {
    return {std::move(cpu), type, score, type == RankingType::single ? 1 : 8};
}

TEST_P(StoreContract, AveragesPerProcessorTruncatedAndOrdered) {
    auto store = open();
    store->add(run("B", RankingType::single, 1000));
    store->add(run("B", RankingType::single, 1001));  // mean 1000.5 -> 1000
    store->add(run("A", RankingType::single, 1000));  // ties with B: A first
    store->add(run("C", RankingType::single, 2999));
    store->add(run("C", RankingType::single, 3000));  // mean 2999.5 -> 2999
    store->add(run("A", RankingType::multi, 50000));  // other ranking
    const std::vector<RankingRow> expected = {{"C", 2999, 2}, {"A", 1000, 1}, {"B", 1000, 2}};
    EXPECT_EQ(store->ranking(RankingType::single, 100), expected);
    EXPECT_EQ(store->ranking(RankingType::multi, 100), (std::vector<RankingRow>{{"A", 50000, 1}}));
}

TEST_P(StoreContract, NamesCompareByteForByte) {
    auto store = open();
    for (const char* name : {"b", "B", "\xC3\xA9", "a ", "a"}) {
        store->add(run(name, RankingType::single, 10));
    }
    const auto rows = store->ranking(RankingType::single, 100);
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.cpu);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a ", "b", "\xC3\xA9"}));
}

TEST_P(StoreContract, LimitsTheRanking) {
    auto store = open();
    for (int i = 0; i < 105; ++i) {
        store->add(run("cpu " + std::to_string(1000 + i), RankingType::multi, 1000 + i));
    }
    const auto rows = store->ranking(RankingType::multi, 100);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().cpu, "cpu 1104");
    EXPECT_EQ(rows.back().cpu, "cpu 1005");
}

TEST_P(StoreContract, SqlInNamesIsStoredAsText) {
    auto store = open();
    const std::string hostile = "x'); DROP TABLE submissions; -- \" ; DELETE FROM ranking_totals";
    store->add(run(hostile, RankingType::single, 77));
    store->add(run("after", RankingType::single, 5));
    const auto rows = store->ranking(RankingType::single, 100);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cpu, hostile);
}

TEST_P(StoreContract, SurvivesReopening) {
    open()->add(run("kept", RankingType::multi, 4321));
    EXPECT_EQ(open()->ranking(RankingType::multi, 100),
              (std::vector<RankingRow>{{"kept", 4321, 1}}));
}

TEST_P(StoreContract, ChangeTokenMovesWithCommitsOfOtherConnections) {
    auto reader = open();
    auto writer = open();
    LeaderboardService service(*reader);
    EXPECT_TRUE(service.ranking(RankingType::single).empty());
    const std::uint64_t before = reader->change_token();
    writer->add(run("elsewhere", RankingType::single, 900));
    EXPECT_NE(reader->change_token(), before);
    EXPECT_EQ(service.ranking(RankingType::single),
              (std::vector<RankingRow>{{"elsewhere", 900, 1}}));
}

TEST_P(StoreContract, CachedRankingReflectsEveryAcceptedSubmission) {
    auto store = open();
    LeaderboardService service(*store);
    for (int i = 1; i <= 5; ++i) {
        service.submit(run("same", RankingType::single, 100 * i));
        const auto rows = service.ranking(RankingType::single);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].runs, i);
        EXPECT_EQ(rows[0].avg_score, 50 * (i + 1));
    }
}

TEST_P(StoreContract, ConcurrentWritersLoseNothing) {
    auto store = open();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                store->add(run("cpu " + std::to_string(t % 2), RankingType::multi, 1000));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto rows = store->ranking(RankingType::multi, 100);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].runs + rows[1].runs, 100);
}

TEST_P(StoreContract, SubmitLimitIsExactAcrossConnections) {
    if (GetParam() == Backend::sqlite) {
        GTEST_SKIP() << "with SQLite the limit lives in the one server process";
    }
    auto store = open();  // creates the tables
    // Two limiters with a connection each, as two server processes have.
    auto first = open_submit_limiter(database_, 20, std::chrono::seconds(60));
    auto second = open_submit_limiter(database_, 20, std::chrono::seconds(60));
    std::atomic<int> allowed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            ISubmitLimiter& limiter = t % 2 == 0 ? *first : *second;
            for (int i = 0; i < 10; ++i) {
                allowed += limiter.allow("203.0.113.9", {}) ? 1 : 0;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(allowed.load(), 20) << "40 tries against one limit of 20";
    EXPECT_TRUE(first->allow("198.51.100.1", {})) << "addresses are counted apart";
    EXPECT_FALSE(second->allow("203.0.113.9", {}));

    // A window of one second: the address is let in again once it has passed.
    auto brief = open_submit_limiter(database_, 1, std::chrono::seconds(1));
    EXPECT_TRUE(brief->allow("192.0.2.1", {}));
    EXPECT_FALSE(brief->allow("192.0.2.1", {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(brief->allow("192.0.2.1", {}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& param_info) {
                             return param_info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
                         });

TEST(SqliteStoreErrors, UnopenablePathIsAStoreError) {
    EXPECT_THROW(open_submission_store("/nonexistent-dir/sub/leaderboard.db"), StoreError);
}

TEST(PostgresStoreErrors, UnreachableServerIsAStoreError) {
    EXPECT_THROW(open_submission_store("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2"),
                 StoreError);
}

}  // namespace
}  // namespace quilvane
