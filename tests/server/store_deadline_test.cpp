// Every store call is bounded by the deadline its caller passes, on both backends: a call out
// of time fails with DatabaseTimeout and changes nothing, a statement still running at the
// deadline is stopped, and the store answers callers with time afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/store/submission_store.h"
#include "store_fixture.h"
#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Backend;

// Runs each TEST_P below once per backend. The PostgreSQL cases are skipped in SetUp when its
// binaries are not found.
class StoreDeadline : public test::StoreFixture {};

// Loose enough that the one add with time left is accepted; the first test asserts that before it
// uses the id.
constexpr SubmitPolicy kRelaxed{1, 0, 100.0, 16, 48, 0};

Submission run(const std::string& cpu) {
    Submission submission;
    submission.cpu_name = cpu;
    submission.type = RankingType::single;
    submission.score = 1000;
    submission.threads = 1;
    return submission;
}

// "timed out", "answered", or what else the call threw.
std::string outcome_of(const std::function<void()>& call) {
    // The timeout is caught ahead of StoreError, so that the general handler cannot claim it. An
    // exception of another type passes through to the caller, or into the future when the call
    // runs in std::async.
    try {
        call();
        return "answered";
    } catch (const DatabaseTimeout&) {
        return "timed out";
    } catch (const StoreError& error) {
        return std::string("failed otherwise: ") + error.what();
    }
}

// Calls the store until it answers or the wait runs out; true when it answered.
bool answers_within(ISubmissionStore& store, std::chrono::seconds wait) {
    // The wait is checked between calls and not during one, so a call begun just before give_up
    // still runs to its own end. A StoreError means another try after 100 ms; other exceptions
    // leave the function.
    const auto give_up = Clock::now() + wait;
    while (Clock::now() < give_up) {
        try {
            store.change_token(test::long_deadline());
            return true;
        } catch (const StoreError&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    return false;
}

TEST_P(StoreDeadline, EveryCallPastItsDeadlineFailsWithTheDeadlineErrorAndChangesNothing) {
    auto store = open();
    const AddOutcome kept =
        store->add(run("Kept"), "192.0.2.0/24", kRelaxed, test::long_deadline());
    ASSERT_TRUE(kept.refusal.empty()) << kept.refusal;
    const std::string id = std::to_string(kept.id);
    using Call = std::function<void(ISubmissionStore&, Deadline)>;
    const std::vector<std::pair<const char*, Call>> calls = {
        {"add", [](ISubmissionStore& s,
                   Deadline d) { s.add(run("Late"), "198.51.100.0/24", kRelaxed, d); }},
        {"change_token", [](ISubmissionStore& s, Deadline d) { s.change_token(d); }},
        {"totals", [](ISubmissionStore& s, Deadline d) { s.totals(RankingType::single, 2, d); }},
        {"ranking_names",
         [](ISubmissionStore& s, Deadline d) { s.ranking_names(RankingType::single, 2, d); }},
        {"result", [&](ISubmissionStore& s, Deadline d) { s.result(kept.id, d); }},
        {"counted_results_of",
         [](ISubmissionStore& s, Deadline d) { s.counted_results_of("Kept", d); }},
        {"recent", [](ISubmissionStore& s, Deadline d) { s.recent(10, d); }},
        {"public_results", [](ISubmissionStore& s, Deadline d) { s.public_results(d); }},
        {"public_results_after",
         [](ISubmissionStore& s, Deadline d) { s.public_results_after(0, 10, d); }},
        {"hide",
         [&](ISubmissionStore& s, Deadline d) { s.hide(HideTarget::submission, id, true, d); }},
        {"approve", [](ISubmissionStore& s, Deadline d) { s.approve("Late", d); }},
        {"accept", [&](ISubmissionStore& s, Deadline d) { s.accept(kept.id, d); }},
        {"action_log", [](ISubmissionStore& s, Deadline d) { s.action_log(d); }},
        {"read_pages",
         [](ISubmissionStore& s, Deadline d) {
             s.read_pages(d, [](ISqlSession& session, const SqlDialect&) {
                 session.query("SELECT COUNT(*) FROM submissions");
             });
         }},
    };
    for (const auto& [name, call] : calls) {
        // Taken anew for each call and already 1 ms in the past, so no call starts with time left.
        const Deadline passed = Clock::now() - 1ms;
        EXPECT_EQ(outcome_of([&] { call(*store, passed); }), "timed out") << name;
    }
    const auto stored = store->public_results(test::long_deadline());
    ASSERT_EQ(stored.size(), 1u) << "the late submission was not stored, the kept one not hidden";
    EXPECT_EQ(stored.front().submission.cpu_name, "Kept");
    EXPECT_TRUE(store->action_log(test::long_deadline()).empty()) << "no operator action was taken";
}

TEST_P(StoreDeadline, AStatementStillRunningAtTheDeadlineIsStoppedThen) {
    auto store = open();
    // Counts for ever: only the deadline ends it.
    constexpr const char* kEndless =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c";
    // The statement runs on a thread of its own so that the test can bound its wait. The 300 ms
    // are counted from inside that thread, so a slow thread start does not use them up.
    auto outcome = std::async(std::launch::async, [&] {
        return outcome_of([&] {
            store->read_pages(Clock::now() + 300ms, [&](ISqlSession& session, const SqlDialect&) {
                session.query(kEndless);
            });
        });
    });
    // 60 s is far above the 300 ms allowed, so a slow machine still passes. Being ready shows just
    // that the call ended; the text compared next shows that the deadline ended it.
    ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready) << "the statement was not stopped";
    EXPECT_EQ(outcome.get(), "timed out");
    // PostgreSQL's pool reconnects in the background; SQLite answers at once.
    EXPECT_TRUE(answers_within(*store, 30s)) << "the store answers callers with time again";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreDeadline, testing::Values(Backend::sqlite, Backend::postgres),
                         test::backend_name);

TEST(SqliteStoreDeadline, AWriteWaitingForAnotherConnectionsLockGivesUpAtItsDeadline) {
    const test::TempDir dir;
    const std::string path = (dir.path() / "leaderboard.db").string();
    // Opened before the lock is taken, so whatever opening writes is done by then. Destruction
    // runs in reverse order of declaration: the second connection closes, then the store, and the
    // directory goes last.
    auto store = open_submission_store(path);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> other(raw, &sqlite3_close);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for the
    // first write. The store's write below is therefore blocked from its start.
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The lock is held for longer than any wait of the store's own (5 s): only the caller's
    // deadline ends this one.
    auto outcome = std::async(std::launch::async, [&] {
        return outcome_of([&] { store->approve("Waiting", Clock::now() + 300ms); });
    });
    // 4 s lies between the two limits: well past the 300 ms deadline, yet short of the store's own
    // 5 s wait. A write ended by that longer wait would not be ready here and would fail the
    // check.
    const bool ended = outcome.wait_for(4s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the write waited past its deadline";
    if (ended) {
        EXPECT_EQ(outcome.get(), "timed out");
    }
    // The lock goes before the wait below: a write that is still blocked can then finish, and
    // approve is not called again while the first call is running.
    ASSERT_EQ(sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    if (!ended) {
        outcome.wait();
    }
    EXPECT_EQ(store->approve("Waiting", test::long_deadline()), 1) << "approved once, now";
}

}  // namespace
}  // namespace quilvane
