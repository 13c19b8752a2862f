// A store's checks of a new result read what they know of its processor (name, approval,
// established figure) from memory between submissions: whatever changes those facts another
// way, an operator's action in this process or in another one, or a transaction rolled back,
// must show in the checks of the next result.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/store/submission_store.h"
#include "store_fixture.h"
#include "test_support.h"

namespace quilvane {
namespace {

using test::Backend;

Submission result(const std::string& cpu, std::int32_t score) {
    Submission submission;
    submission.cpu_name = cpu;
    submission.type = RankingType::single;
    submission.score = score;
    submission.threads = 1;
    submission.score_version = kNewestScoreVersion;
    return submission;
}

class ProcessorFactsContract : public test::StoreFixture {
  protected:
    AddOutcome submit(ISubmissionStore& store, const std::string& cpu, std::int32_t score,
                      const std::string& network) {
        const AddOutcome outcome =
            store.add(result(cpu, score), network, policy_, test::long_deadline());
        EXPECT_TRUE(outcome.refusal.empty()) << outcome.refusal;
        return outcome;
    }

    // A name needs three networks, unless approved; results above twice the established
    // figure are set aside.
    SubmitPolicy policy_{3, 0, 100.0};
};

TEST_P(ProcessorFactsContract, OperatorActionsShowInTheNextChecksWhoeverTakesThem) {
    const auto store = open();
    // The operator acts through the serving store itself, or from another process (its own
    // store on the same database, as `quilvane-leaderboard admin` opens one).
    const auto other_process = open();
    for (ISubmissionStore* actor : {store.get(), other_process.get()}) {
        const std::string xeon = actor == store.get() ? "Xeon (same)" : "Xeon (other)";
        const std::string newcomer = actor == store.get() ? "New (same)" : "New (other)";
        SCOPED_TRACE(xeon);
        for (const char* network : {"192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24"}) {
            submit(*store, xeon, 4000, network);
        }
        submit(*store, newcomer, 5000, "192.0.2.0/24");

        struct Step {
            const char* what;
            std::function<void()> action;
            std::string cpu;
            bool set_aside;  // of a result of 10 × the first figure, from a new network
        };
        const std::vector<Step> steps = {
            {"confirmed by three networks", [] {}, xeon, true},
            // Nothing of the processor counts: no figure to be far from; this result counts.
            {"processor hidden",
             [&] { actor->hide(HideTarget::processor, xeon, true, test::long_deadline()); }, xeon,
             false},
            // Three networks at 4000 and the last result's at 40000: the median is 4000 again.
            {"processor restored",
             [&] { actor->hide(HideTarget::processor, xeon, false, test::long_deadline()); }, xeon,
             true},
            {"one network, not approved", [] {}, newcomer, false},
        };
        int next_network = 1;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.action();
            const std::int32_t far = step.cpu == xeon ? 40000 : 50000;
            const std::string network = "100.64." + std::to_string(next_network++) + ".0/24";
            EXPECT_EQ(submit(*store, step.cpu, far, network).outlier, step.set_aside);
        }
        // Approved, the newcomer's figure is established: its first network's 5000 and the
        // 50000 above, median 27500.
        ASSERT_EQ(actor->approve(newcomer, test::long_deadline()), 1);
        EXPECT_TRUE(submit(*store, newcomer, 60000, "100.64.99.0/24").outlier);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ProcessorFactsContract,
                         testing::Values(Backend::sqlite, Backend::postgres), test::backend_name);

// A batch that fails is rolled back whole, the first appearance of a name included: the next
// result of that name is still its first.
TEST(SqliteProcessorFacts, ARolledBackBatchLeavesNothingBehind) {
    test::TempDir dir;
    const std::string database = (dir.path() / "leaderboard.db").string();
    const auto store = open_submission_store(database);
    {
        // Another program makes every insert of score 13 fail.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db,
                                    "CREATE TRIGGER refuse_13 BEFORE INSERT ON submissions "
                                    "WHEN NEW.score = 13 BEGIN SELECT RAISE(ABORT, 'no 13'); END",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    const SubmitPolicy policy{3, 1, 100.0};
    EXPECT_THROW(store->add(result("Phenom", 13), "192.0.2.0/24", policy, test::long_deadline()),
                 StoreError);

    const AddOutcome first =
        store->add(result("Phenom", 3000), "192.0.2.0/24", policy, test::long_deadline());
    ASSERT_TRUE(first.refusal.empty()) << first.refusal;
    const auto stored = store->result(first.id, test::long_deadline());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->new_name);
    // The network's one new name a day is this one, now that it is stored.
    EXPECT_EQ(
        store->add(result("Opteron", 3000), "192.0.2.0/24", policy, test::long_deadline()).refusal,
        "new processor names are limited to 1 a day per network");
}

}  // namespace
}  // namespace quilvane
