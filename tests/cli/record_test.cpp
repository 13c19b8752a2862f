#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cli/run_command.h"
#include "engine/run_checks.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

BenchResult finished_run() {
    BenchResult r;
    r.date = "2026-02-01T10:00:00";
    r.type = "single";
    r.score = 1000;
    r.time_seconds = 300.0;
    r.threads = 1;
    return r;
}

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
    std::ofstream(blocker) << "a file where the folder should be";
    const std::string path = (blocker / "history.json").string();
    HistoryStore history(path);
    std::ostringstream out, err;
    EXPECT_FALSE(record_run(finished_run(), recording_into(history), out, err));
    EXPECT_EQ(err.str(), "quilvane-cli: could not save the history to " + path +
                             "; this run is not recorded\n");
    EXPECT_EQ(history.entries.size(), 1u);
    fs::remove(blocker);
}

}  // namespace
}  // namespace quilvane
