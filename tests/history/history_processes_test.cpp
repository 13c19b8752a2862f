// Processes that record runs into one history at the same time.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "temp_dir.h"

extern char** environ;

namespace quilvane {
namespace {

pid_t start_writer(const std::string& path, int count, const std::string& cpu) {
    std::vector<std::string> words{QUILVANE_HISTORY_WRITER_PATH, path, std::to_string(count), cpu};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

int exit_code_of(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HistoryProcesses, TwoProcessesAppendingAtOnceKeepEveryRun) {
    constexpr int kRunsEach = 100;
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    const pid_t first = start_writer(path, kRunsEach, "first");
    const pid_t second = start_writer(path, kRunsEach, "second");
    EXPECT_EQ(exit_code_of(first), 0);
    EXPECT_EQ(exit_code_of(second), 0);

    HistoryStore store(path);
    store.load();
    ASSERT_FALSE(store.has_unreadable_file());
    ASSERT_EQ(store.entries().size(), 2u * kRunsEach);
    // Each process's runs are all there, in the order it recorded them.
    std::map<std::string, std::vector<std::int32_t>> scores;
    for (const HistoryEntry& e : store.entries()) {
        scores[e.cpu].push_back(e.score);
    }
    std::vector<std::int32_t> expected;
    for (int i = 1; i <= kRunsEach; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(scores["first"], expected);
    EXPECT_EQ(scores["second"], expected);
}

// A window loads its history, a command-line process records runs while it is
// open, then the window records one: all are kept.
TEST(HistoryProcesses, AWindowOpenDuringACommandLineRunKeepsBoth) {
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    HistoryStore window(path);
    window.load();
    HistoryEntry own;
    own.date = "2025-05-01T11:00:00";
    own.cpu = "window";
    own.score = 77;
    window.append(own);

    EXPECT_EQ(exit_code_of(start_writer(path, 5, "command line")), 0);
    window.append(own);  // the same run twice is two runs
    window.remove_at(0);

    HistoryStore reader(path);
    reader.load();
    ASSERT_EQ(reader.entries().size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(reader.entries()[i].cpu, "command line");
    }
    EXPECT_EQ(reader.entries()[5], own);
    EXPECT_EQ(window.entries(), reader.entries());
}

}  // namespace
}  // namespace quilvane
