// The window and the command line take the same steps after a run: given the same
// finished run, both keep the same history entry and send the leaderboard the same
// submission, or both keep and send nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/leaderboard_command.h"
#include "cli/run_command.h"
#include "fake_leaderboard.h"
#include "leaderboard/run_submission.h"
#include "tests/ui/app_fixture.h"
#include "ui/benchmark_panel.h"

namespace quilvane::test {
namespace {

// Started before the application record, which is handed its address.
struct ScriptedService {
    TestTrust trust;
    FakeLeaderboard server{trust};
};

class AfterRunPathsTest : private ScriptedService, public AppFixture {
  protected:
    AfterRunPathsTest() : AppFixture(server.endpoint()) {
        server.answer(kPost, 200, R"({"ok":true,"id":5,"url":"/result/5"})");
        server.answer(kGetSingle, 200, R"({"leaderboard":[]})");
        server.answer(kGetMulti, 200, R"({"leaderboard":[]})");
        app().system_info.logical_processors = 8;
        app().system_info.physical_cores = 4;
        app().system_info.os_name = "Test OS";
    }

    // The bodies of the submissions the service received, in order.
    std::vector<std::string> submissions() {
        std::vector<std::string> bodies;
        for (const ReceivedRequest& request : server.server().requests()) {
            if (request.request_line() == kPost) {
                bodies.push_back(request.body);
            }
        }
        return bodies;
    }
    // Waits (boundedly) until the service has received `count` submissions.
    bool wait_for_submissions(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (submissions().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return submissions().size() >= count;
    }

    // The command line's steps after a run, into its own history, submitting to the
    // same service from the machine the window describes.
    void record_as_the_command_line(const BenchResult& run, std::optional<double> joules,
                                    HistoryStore& history) {
        RunRecording recording;
        recording.cpu_name = app().system_info.cpu_name;
        recording.history = &history;
        recording.submit = make_run_submitter(
            "127.0.0.1:" + std::to_string(server.endpoint().port), trust.ca_file,
            [this](std::string& id_error) {
                return submitting_machine(app().system_info, app().history.path(), id_error);
            });
        std::ostringstream out;
        std::ostringstream err;
        record_run(run, recording, out, err, joules);
        EXPECT_EQ(err.str(), "");
    }

    std::string cli_history_path() const {
        return history_path().substr(0, history_path().size() - 5) + "-cli.json";
    }
};

BenchResult finished(BenchMode type, std::int32_t threads) {
    BenchResult r;
    r.type = type;
    r.threads = threads;
    r.score = 1342;
    r.time_seconds = 223.6;
    r.date = "2026-03-04T05:06:07";
    r.valid = true;
    return r;
}

TEST_F(AfterRunPathsTest, BothRecordAndSubmitAFinishedRunAlike) {
    struct Case {
        const char* name;
        BenchResult run;
        std::optional<double> joules;
        bool kept;
    };
    BenchResult busy = finished(BenchMode::multi, 8);
    busy.other_load_percent = 96.0;
    busy.busy = true;
    BenchResult unchecked = finished(BenchMode::single, 1);
    unchecked.valid.reset();
    BenchResult wrong = finished(BenchMode::single, 1);
    wrong.valid = false;
    wrong.invalid_tiles = 3;
    BenchResult untimely = finished(BenchMode::multi, 8);
    untimely.timer_ok = false;
    const Case cases[] = {
        {"single with energy", finished(BenchMode::single, 1), 4471.9, true},
        {"busy multi", busy, std::nullopt, true},
        {"not validated", unchecked, 12.5, true},
        {"wrong image", wrong, 10.0, false},
        {"timer check failed", untimely, 10.0, false},
    };
    HistoryStore cli_history(cli_history_path());
    std::size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept += c.kept ? 1 : 0;

        record_result(app(), c.run, c.joules);
        ASSERT_TRUE(wait_for_submissions(kept));
        app().leaderboard.stop_all();
        record_as_the_command_line(c.run, c.joules, cli_history);
        ASSERT_TRUE(wait_for_submissions(2 * kept));

        ASSERT_EQ(app().history.entries().size(), kept);
        ASSERT_EQ(cli_history.entries().size(), kept);
        EXPECT_EQ(app().history.entries().back(), cli_history.entries().back());
        const std::vector<std::string> bodies = submissions();
        ASSERT_EQ(bodies.size(), 2 * kept);
        if (kept > 0) {
            EXPECT_EQ(bodies[bodies.size() - 2], bodies.back());
        }
    }
    // What both sent is the record of what both kept.
    std::string id_error;
    const SubmittingMachine machine =
        submitting_machine(app().system_info, app().history.path(), id_error);
    EXPECT_EQ(submissions().back(),
              submission_body(submission_for(cli_history.entries().back(), cases[2].run, machine)));
}

}  // namespace
}  // namespace quilvane::test
