// Two stores on one file stand for two processes (a window and the command
// line): each holds its own runs in memory, and only the file and its lock are
// shared, as between processes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "history/file_lock.h"
#include "history/history_format.h"
#include "history/history_store.h"
#include "temp_dir.h"

namespace quilvane {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// All fields but score and type are fixed, so two calls with the same arguments give equal runs,
// which the tests on duplicates depend on.
HistoryEntry run(std::int32_t score, EntryType type = EntryType::multi) {
    HistoryEntry e;
    e.date = "2025-04-01T12:00:00";
    e.cpu = "Shared CPU";
    e.type = type;
    e.score = score;
    e.time_seconds = 3.25;
    e.threads = 4;
    return e;
}

}  // namespace

// Shown by score in failure messages: it tells the test's runs apart.
void PrintTo(const HistoryEntry& entry, std::ostream* os) {
    *os << "run(" << entry.score << ")";
}

namespace {

std::vector<HistoryEntry> runs(std::initializer_list<std::int32_t> scores) {
    std::vector<HistoryEntry> list;
    for (const std::int32_t s : scores) {
        list.push_back(run(s));
    }
    return list;
}

class SharedHistory : public ::testing::Test {
  protected:
    // Reads through a fresh store, so the result comes from the file and not from the memory of a
    // store under test. The expectation inside makes an unreadable file fail the test instead of
    // passing as an empty history.
    std::vector<HistoryEntry> on_disk() const {
        HistoryStore reader(path);
        reader.load();
        EXPECT_FALSE(reader.has_unreadable_file()) << read_file(path);
        return reader.entries();
    }
    // Looks for the marker anywhere in the name, since the time after it varies.
    bool any_file_set_aside() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Must stay above path, whose initialiser calls dir.file(): members are initialised in
    // declaration order.
    TempDir dir;
    std::string path = dir.file("history.json");
};

TEST_F(SharedHistory, AnAppendKeepsTheRunsAnotherProcessRecordedMeanwhile) {
    write_file(path, serialize_history(runs({1})));
    HistoryStore window(path);
    window.load();
    HistoryStore command_line(path);
    command_line.load();
    for (const std::int32_t score : {2, 3, 4}) {
        command_line.append(run(score));
    }

    // The window still knows only run 1. Base {1}, mine {1,5} and file {1,2,3,4} merge to
    // {1,2,3,4,5}.
    window.append(run(5));

    EXPECT_FALSE(window.save_failed());
    EXPECT_EQ(on_disk(), runs({1, 2, 3, 4, 5}));
    EXPECT_EQ(window.entries(), on_disk()) << "the window now shows the merged runs";
    // The other store has not seen run 5 yet; its own save has to pick it up from the file.
    command_line.append(run(6));
    EXPECT_EQ(on_disk(), runs({1, 2, 3, 4, 5, 6}));
}

// The check the data loss was found with: a row deleted in the window while
// another process adds runs.
TEST_F(SharedHistory, ADeletionRemovesOneEqualRunAndKeepsTheOthersRuns) {
    write_file(path, serialize_history(runs({7, 8, 7})));
    HistoryStore window(path);
    window.load();
    HistoryStore command_line(path);
    command_line.load();
    for (const std::int32_t score : {10, 11, 12}) {
        command_line.append(run(score));
    }

    // The store held {7,8,7} and now holds {7,8}, so one 7 is to go. In the file {7,8,7,10,11,12}
    // the first 7 is dropped, which leaves {8,7,10,11,12}.
    window.remove_at(2);  // one of the two equal runs: the earlier one goes

    EXPECT_EQ(on_disk(), runs({8, 7, 10, 11, 12}));
    EXPECT_EQ(window.entries(), on_disk());
}

TEST_F(SharedHistory, ARunDeletedElsewhereFirstIsNotReplacedByAnotherDeletion) {
    write_file(path, serialize_history(runs({1, 2, 3})));
    HistoryStore window(path);
    window.load();
    HistoryStore command_line(path);
    command_line.load();
    command_line.remove_at(1);  // run 2

    // The index refers to the window's own list, still {1,2,3}. The file is already {1,3};
    // removing by position there would take run 3.
    window.remove_at(1);  // run 2 as well: nothing else may go in its place

    EXPECT_EQ(on_disk(), runs({1, 3}));
}

TEST_F(SharedHistory, DeleteAllRemovesTheRunsShownNotThoseAddedAfterwards) {
    write_file(path, serialize_history(runs({1, 2})));
    HistoryStore window(path);
    window.load();
    HistoryStore command_line(path);
    command_line.load();
    command_line.append(run(3));

    // Clearing is merged like other changes: runs 1 and 2 are taken out of the file {1,2,3}, so
    // run 3 stays and also appears in the window.
    window.clear();  // confirmed with runs 1 and 2 on screen

    EXPECT_FALSE(window.save_failed());
    EXPECT_EQ(on_disk(), runs({3}));
    EXPECT_EQ(window.entries(), runs({3}));
}

TEST_F(SharedHistory, AFileThatBecameUnreadableIsLeftAsItIsAndTheSaveFails) {
    write_file(path, serialize_history(runs({1})));
    HistoryStore window(path);
    window.load();
    // Cut off in the middle of a key, as a partly written file would be.
    const std::string damaged = "{\"runs\": [{\"score\": 1}, {\"sco";
    write_file(path, damaged);

    window.append(run(2));

    // The file was readable at load, so the store does not set it aside as it does with one found
    // unreadable then; it refuses to save.
    EXPECT_TRUE(window.save_failed());
    EXPECT_NE(window.save_failure().find("not valid JSON"), std::string::npos)
        << window.save_failure();
    EXPECT_EQ(read_file(path), damaged) << "nothing on disk changes";
    EXPECT_FALSE(any_file_set_aside());
    EXPECT_EQ(window.entries(), runs({1, 2})) << "the change stays in memory";

    // Once the file is readable again, the next save merges and succeeds.
    write_file(path, serialize_history(runs({1, 9})));
    // Run 2 is still pending because the failed save did not count as written. Base {1}, mine
    // {1,2,3} and file {1,9} give {1,9,2,3}.
    window.append(run(3));
    EXPECT_FALSE(window.save_failed());
    EXPECT_TRUE(window.save_failure().empty());
    EXPECT_EQ(on_disk(), runs({1, 9, 2, 3}));
}

TEST_F(SharedHistory, ALockHeldTooLongFailsTheSaveAndWritesNothing) {
    HistoryStore window(path);
    window.append(run(1));
    const std::string before = read_file(path);
    // Shortens the wait that the blocked append below has to sit through.
    window.set_lock_timeout(std::chrono::milliseconds(50));
    {
        // Succeeding with no waiting time shows that the store gave the lock up after its first
        // save. The braces end this holder's life before the last append.
        const auto held = FileLock::acquire(path + ".lock", std::chrono::milliseconds(0));
        ASSERT_TRUE(held.has_value());
        // The holder is in this same process, so the lock has to exclude other holders within a
        // process too.
        window.append(run(2));
        EXPECT_TRUE(window.save_failed());
        EXPECT_NE(window.save_failure().find("held its lock"), std::string::npos)
            << window.save_failure();
        EXPECT_EQ(read_file(path), before);
    }
    window.append(run(3));  // lock released: both waiting runs are written
    EXPECT_FALSE(window.save_failed());
    EXPECT_EQ(on_disk(), runs({1, 2, 3}));
}

TEST_F(SharedHistory, TheLockExcludesASecondHolderUntilReleased) {
    const std::string lock_path = path + ".lock";
    auto first = FileLock::acquire(lock_path, std::chrono::milliseconds(0));
    ASSERT_TRUE(first.has_value());
    // The second attempt gives up after 20 ms and returns an empty optional instead of blocking.
    EXPECT_FALSE(FileLock::acquire(lock_path, std::chrono::milliseconds(20)).has_value());
    // Destroying the FileLock is what releases it, so the next attempt succeeds without waiting.
    first.reset();
    EXPECT_TRUE(FileLock::acquire(lock_path, std::chrono::milliseconds(0)).has_value());
}

TEST_F(SharedHistory, AnUnreadableFileFoundAtLoadIsStillSetAsideAtTheFirstSave) {
    // The file is bad before load(), unlike the case where it goes bad afterwards: here the save
    // succeeds and the old content moves to another name.
    write_file(path, "garbage");
    HistoryStore window(path);
    window.load();
    ASSERT_TRUE(window.has_unreadable_file());
    window.append(run(1));
    EXPECT_FALSE(window.save_failed());
    EXPECT_TRUE(any_file_set_aside());
    EXPECT_EQ(on_disk(), runs({1}));
}

TEST_F(SharedHistory, AnUnreadableFileReplacedByAnotherProcessIsMergedNotSetAside) {
    write_file(path, "garbage");
    HistoryStore window(path);
    window.load();
    write_file(path, serialize_history(runs({4})));  // mended elsewhere meanwhile

    // The save has to look at the file again instead of relying on what load() found; otherwise
    // the mended history with run 4 would be moved away.
    window.append(run(1));

    EXPECT_FALSE(window.save_failed());
    EXPECT_FALSE(any_file_set_aside());
    EXPECT_EQ(on_disk(), runs({4, 1}));
    EXPECT_FALSE(window.has_unreadable_file());
}

}  // namespace
}  // namespace quilvane
