/*
 * Checks what is said about a finished run: the busy note, the outcome of saving it to the
 * history, and the leaderboard's answer. The tests pass a made-up result to record_run with a
 * RunRecording that carries either a history store or a submit callback, then compare both output
 * streams word for word. The return value follows the save: it is false when the history cannot be
 * written, and stays true when the leaderboard answers with an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cli/run_command.h"
#include "engine/bench/run_checks.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

BenchResult finished_run() {
    BenchResult r;
    r.date = "2026-02-01T10:00:00";
    r.type = BenchMode::single;
    r.score = 1000;
    r.time_seconds = 300.0;
    r.threads = 1;
    return r;
}

// The recording keeps the store's address, so the store must outlive it. No submit callback is
// set, which keeps leaderboard text out of the expected output.
RunRecording recording_into(HistoryStore& history) {
    RunRecording recording;
    recording.cpu_name = "Test CPU";
    recording.history = &history;
    return recording;
}

TEST(RunLine, BusyTextNamesTheShareOfAProcessorOrOfTheMachine) {
    struct Case {
        std::int32_t threads;
        bool busy;
        std::optional<double> percent;
        const char* text;
    };
    // With one thread the load is given as a share of one logical processor, 48.2 shown as 48.
    // With eight threads on 8 processors, 100 % of one is 100 / 8 = 12.5 % of the machine, shown
    // as 12. The text is empty when the run is not busy, and also when it is busy but has no
    // figure.
    const Case cases[] = {
        {1, true, 48.2, "busy: other programs used 48 % of a logical processor"},
        {8, true, 100.0,
         "busy: other programs used 12 % of the machine (100 % of a logical processor)"},
        {1, false, 4.0, ""},
        {1, true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        BenchResult r = finished_run();
        r.threads = c.threads;
        r.busy = c.busy;
        r.other_load_percent = c.percent;
        EXPECT_EQ(busy_text(r, 8), c.text) << c.threads;
    }
}

TEST(RecordRun, ASavedRunSaysNothing) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("quilvane-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-ok");
    // The name can repeat between test runs, so leftovers go first. The folder is then missing
    // when the run is saved, and the save has to create it.
    fs::remove_all(dir);
    HistoryStore history((dir / "history.json").string());
    std::ostringstream out, err;
    EXPECT_TRUE(record_run(finished_run(), recording_into(history), out, err));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(fs::exists(dir / "history.json"));
    fs::remove_all(dir);
}

// The exit code 1 of `run` comes from here: the run is printed, kept in memory,
// and the failure is said on stderr with the path.
TEST(RecordRun, AFailedSaveIsSaidWithThePath) {
    const fs::path blocker =
        fs::temp_directory_path() /
        ("quilvane-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-blocker");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // store tries to use it as a folder. A plain file in that place defeats the save whatever the
    // user's rights.
    std::ofstream(blocker) << "a file where the folder should be";
    const std::string path = (blocker / "history.json").string();
    HistoryStore history(path);
    std::ostringstream out, err;
    EXPECT_FALSE(record_run(finished_run(), recording_into(history), out, err));
    EXPECT_EQ(err.str(), "quilvane-cli: could not save the history to " + path +
                             " (its folder cannot be written); this run is not recorded\n");
    EXPECT_EQ(history.entries().size(), 1u);
    fs::remove(blocker);
}

// What the leaderboard said goes to stdout: the status, then the result's page
// on the next line when there is one; a problem beside it goes to stderr.
TEST(RecordRun, PrintsTheStatusThenTheResultPage) {
    struct Case {
        SubmitOutcome outcome;
        bool print_status;
        const char* out;
        const char* err;
    };
    // In the third row both lines go to stderr, the side problem before the status. In the last
    // row print_status is false, which drops the result page along with the status.
    const Case cases[] = {
        {{"Submitted OK (single 1000)", "https://board.example/result/3", ""},
         true,
         "Leaderboard: Submitted OK (single 1000)\nResult: https://board.example/result/3\n",
         ""},
        {{"Submitted OK (single 1000)", "", ""},
         true,
         "Leaderboard: Submitted OK (single 1000)\n",
         ""},
        {{"Submit error: HTTP 503", "", "could not read the machine id from m"},
         true,
         "",
         "quilvane-cli: could not read the machine id from m\n"
         "quilvane-cli: Leaderboard: Submit error: HTTP 503\n"},
        {{"Submitted OK (single 1000)", "https://board.example/result/3", ""}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        RunRecording recording;
        recording.cpu_name = "Test CPU";
        recording.print_status = c.print_status;
        BenchResult submitted_run;
        // The callback writes to a local by reference, so record_run must call it before returning
        // for the checks below to see the run.
        recording.submit = [&](const HistoryEntry&, const BenchResult& run) {
            submitted_run = run;
            return c.outcome;
        };
        std::ostringstream out, err;
        EXPECT_TRUE(record_run(finished_run(), recording, out, err));
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_EQ(submitted_run.score, 1000) << "the run itself reaches the submitter";
    }
}

// The leaderboard's answer: news on stdout (not with --json), a failure always on
// stderr, so that a script reading the JSON still learns of it.
struct SubmitCase {
    const char* status;
    bool print_status;
    std::string out;
    std::string err;
};

TEST(RecordRun, ASubmissionErrorGoesToStderrEvenWithJson) {
    const SubmitCase cases[] = {
        {"Submitted OK (single 1000)", true, "Leaderboard: Submitted OK (single 1000)\n", ""},
        {"Submitted OK (single 1000)", false, "", ""},
        {"Submit error: HTTP 503", true, "", "quilvane-cli: Leaderboard: Submit error: HTTP 503\n"},
        {"Submit error: HTTP 503", false, "",
         "quilvane-cli: Leaderboard: Submit error: HTTP 503\n"},
    };
    for (const SubmitCase& c : cases) {
        RunRecording recording;
        recording.cpu_name = "Test CPU";
        recording.print_status = c.print_status;
        // Page and problem stay empty, so the status text alone decides the stream.
        recording.submit = [&c](const HistoryEntry&, const BenchResult&) {
            return SubmitOutcome{c.status, "", ""};
        };
        std::ostringstream out, err;
        EXPECT_TRUE(record_run(finished_run(), recording, out, err));
        EXPECT_EQ(out.str(), c.out) << c.status << " " << c.print_status;
        EXPECT_EQ(err.str(), c.err) << c.status << " " << c.print_status;
    }
}

}  // namespace
}  // namespace quilvane
