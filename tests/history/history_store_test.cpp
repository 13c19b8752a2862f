/*
 * Exercises HistoryStore on real files in a temporary directory, together with the helpers that
 * replace a file and name a set-aside one. Most tests change a store through append, remove_at or
 * clear, which save at once, then compare the file's text or load it into a second store. An
 * unreadable file is left alone by load() and moved to a new name by the first save after it.
 * Other tests stop between writing the temporary file and renaming it, to show that the earlier
 * history survives.
 */
#include "history/history_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "history/file_replace.h"
#include "history/history_format.h"
#include "temp_dir.h"

namespace quilvane {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// The fixed fields make entries with the same type and score equal, so whole lists can be compared
// with ==.
HistoryEntry run(EntryType type, std::int32_t score) {
    HistoryEntry e;
    e.date = "2025-02-01T10:00:00";
    e.cpu = "Test CPU";
    e.type = type;
    e.score = score;
    e.time_seconds = 12.5;
    e.threads = 2;
    return e;
}

// Names of the files in `dir`, sorted.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting makes the list comparable with
    // kHistoryAndLock, which is written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

// What a directory holds after saves: the history and the lock file that
// serialises saves between processes (kept, never a temporary).
const std::vector<std::string> kHistoryAndLock{"history.json", "history.json.lock"};

class HistoryStoreTest : public ::testing::Test {
  protected:
    // Declared before path because path's initialiser uses it.
    TempDir dir;
    std::string path = dir.file("history.json");
};

TEST_F(HistoryStoreTest, StartsEmptyWithoutFileAndCreatesItOnFirstAppend) {
    HistoryStore store(path);
    store.load();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(store.has_unreadable_file());
    // Loading a missing file must not create one.
    EXPECT_FALSE(std::filesystem::exists(path));

    store.append(run(EntryType::single, 100));
    // The file must match the serialised entries exactly, so a change to the default format shows
    // up here only through serialize_history.
    EXPECT_EQ(read_file(path), serialize_history(store.entries()));
    EXPECT_EQ(files_in(dir.path()), kHistoryAndLock) << "no temporary file may stay behind";
}

TEST_F(HistoryStoreTest, AppendAddsLastInMemoryAndInTheFile) {
    HistoryStore store(path);
    // Nothing is loaded first: a store can append straight away, and a missing file then counts as
    // an empty history.
    store.append(run(EntryType::single, 1));
    store.append(run(EntryType::multi, 2));
    store.append(run(EntryType::single, 3));

    ASSERT_EQ(store.entries().size(), 3u);
    EXPECT_EQ(store.entries().back(), run(EntryType::single, 3));
    HistoryStore reloaded(path);
    reloaded.load();
    EXPECT_EQ(reloaded.entries(), store.entries());
}

TEST_F(HistoryStoreTest, RemoveAtKeepsOrderAndSaves) {
    HistoryStore store(path);
    for (int score : {1, 2, 3}) {
        store.append(run(EntryType::single, score));
    }
    // The indexes refer to the list as it is at each call: {1,2,3} becomes {1,2}, then {2}. In the
    // opposite order index 2 would be out of range and run 3 would stay.
    store.remove_at(2);  // the newest
    store.remove_at(0);

    HistoryStore reloaded(path);
    reloaded.load();
    EXPECT_EQ(reloaded.entries(), std::vector<HistoryEntry>{run(EntryType::single, 2)});
}

TEST_F(HistoryStoreTest, RemoveAtOutOfRangeChangesNothingAndWritesNothing) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1));
    // With the file gone, a save of any kind would bring it back, so its absence at the end proves
    // that nothing was written.
    std::filesystem::remove(path);

    store.remove_at(1);
    // The cast gives the largest index there is, for which a check written as index + 1 would wrap
    // round to 0.
    store.remove_at(static_cast<std::size_t>(-1));

    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HistoryStoreTest, ClearWritesAnEmptyRunsArrayOnThreeLines) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1));
    store.clear();
    EXPECT_TRUE(store.entries().empty());
    // The native line break is used on both breaks, and the text ends at the closing brace with no
    // break after it.
    const std::string expected = std::string("{") + std::string(kNativeLineBreak) +
                                 "  \"runs\": []" + std::string(kNativeLineBreak) + "}";
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(HistoryStoreTest, ExtraTopLevelKeysLoadAndAreDroppedOnSave) {
    // The run also lacks date, cpu, time and threads: such missing fields do not make a file
    // unreadable.
    write_file(path, "{\"version\": 7, \"runs\": [{\"score\": 5, \"type\": \"multi\"}]}");
    HistoryStore store(path);
    store.load();
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_FALSE(store.has_unreadable_file());

    store.append(run(EntryType::single, 1));
    // A save writes the file anew from the entries alone, so a key that is not part of them cannot
    // survive.
    const std::string text = read_file(path);
    EXPECT_EQ(text.find("\"version\""), std::string::npos) << text;
    // No set-aside copy appears, since unknown top-level keys do not count as damage.
    EXPECT_EQ(files_in(dir.path()), kHistoryAndLock);
}

TEST_F(HistoryStoreTest, LoadsFilesWithEitherLineBreak) {
    const std::vector<HistoryEntry> entries{run(EntryType::single, 1), run(EntryType::multi, 2)};
    for (const char* line_break : {"\n", "\r\n"}) {
        // The break is passed explicitly, so both forms are tested on every platform, whichever is
        // native.
        write_file(path, serialize_history(entries, line_break));
        HistoryStore store(path);
        store.load();
        EXPECT_EQ(store.entries(), entries) << "line break size " << std::strlen(line_break);
    }
}

TEST_F(HistoryStoreTest, LoadReplacesWhatWasInMemory) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 9));
    // Takes the file away while run 9 is still in memory, so load() has to end up empty instead of
    // keeping the old list.
    std::filesystem::remove(path);
    store.load();
    EXPECT_TRUE(store.entries().empty());
}

using HistoryStoreBestScore = HistoryStoreTest;

TEST_F(HistoryStoreBestScore, CountsOnlyRunsOfThisScoreVersion) {
    // An older engine's scores do not compare: neither a higher old run nor a
    // later version's run may stand as the best of this one.
    HistoryStore store(path);
    HistoryEntry old_high = run(EntryType::single, 9000);
    // One version below and one above the current one. Both carry higher scores than the runs that
    // count, so comparing without the version would return 9000 and 8000.
    old_high.score_version = kScoreVersion - 1;
    HistoryEntry newer = run(EntryType::multi, 8000);
    newer.score_version = kScoreVersion + 1;
    for (const HistoryEntry& e :
         {old_high, run(EntryType::single, 400), newer, run(EntryType::multi, 700)}) {
        store.append(e);
    }
    EXPECT_EQ(store.best_score(EntryType::single), 400);
    EXPECT_EQ(store.best_score(EntryType::multi), 700);
    HistoryStore only_old(dir.file("only-old.json"));
    only_old.append(old_high);
    // With no comparable run the result is 0, the same as for an empty history.
    EXPECT_EQ(only_old.best_score(EntryType::single), 0);
}

TEST_F(HistoryStoreBestScore, IsTheHighestOfExactlyThatTypeAndNeverBelowZero) {
    HistoryStore store(path);
    EXPECT_EQ(store.best_score(EntryType::single), 0);
    // A scaling point's score is no benchmark run's.
    for (const HistoryEntry& e : {run(EntryType::single, -5), run(EntryType::single, -1),
                                  run(EntryType::multi, 700), run(EntryType::scaling, 900)}) {
        store.append(e);
    }
    // The single runs so far are -5 and -1; their maximum would be -1, but the result does not go
    // below 0.
    EXPECT_EQ(store.best_score(EntryType::single), 0);
    EXPECT_EQ(store.best_score(EntryType::multi), 700);
    store.append(run(EntryType::single, 300));
    store.append(run(EntryType::single, 200));
    // 300 was added before 200, so the result is the highest score and not the latest.
    EXPECT_EQ(store.best_score(EntryType::single), 300);
}

TEST_F(HistoryStoreTest, FailedSaveKeepsTheChangeInMemoryWithoutThrowing) {
    HistoryStore store(dir.file("missing-directory/history.json"));
    EXPECT_NO_THROW(store.append(run(EntryType::single, 1)));
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_NO_THROW(store.clear());
    EXPECT_TRUE(store.entries().empty());
}

// A crash or power cut between writing the new content and the rename: the
// history file must still hold every earlier run.
TEST_F(HistoryStoreTest, SaveInterruptedBeforeTheRenameLeavesThePreviousFileWhole) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1));
    store.append(run(EntryType::multi, 2));
    const std::string before = read_file(path);

    // A copy, because appending to the store would carry out the whole save, rename included.
    std::vector<HistoryEntry> next = store.entries();
    next.push_back(run(EntryType::single, 3));
    // Does the first half of a save by hand: the new content goes to a separate file in the same
    // directory, and path is not touched.
    const auto temporary = write_temporary_beside(path, serialize_history(next));
    ASSERT_TRUE(temporary.has_value());
    // ... the process dies here.

    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(read_file(*temporary), serialize_history(next))
        << "the new content was complete on disk before the rename";
    HistoryStore after_restart(path);
    after_restart.load();
    // Run 3 exists only in the temporary file, and load() does not look there.
    EXPECT_EQ(after_restart.entries().size(), 2u);
    EXPECT_FALSE(after_restart.has_unreadable_file());

    // The leftover temporary file does not get in the way of later saves.
    after_restart.append(run(EntryType::single, 4));
    HistoryStore reloaded(path);
    reloaded.load();
    // Runs 1, 2 and 4. The leftover's run 3 has not slipped into the history.
    EXPECT_EQ(reloaded.entries().size(), 3u);
}

// The store never writes into the existing file: a hard link to it keeps the
// old content whole, which is what a crash in the middle of a save would see.
TEST_F(HistoryStoreTest, SaveReplacesTheFileInsteadOfRewritingItInPlace) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1));
    const std::string before = read_file(path);
    const std::string old_file = dir.file("old-file-link");
    // Both names now refer to the same file content. Writing into it would show under both, while
    // a rename gives path a new file and leaves the link with the old one.
    std::filesystem::create_hard_link(path, old_file);

    store.append(run(EntryType::multi, 2));

    EXPECT_EQ(read_file(old_file), before);
    EXPECT_EQ(read_file(path), serialize_history(store.entries()));
}

TEST_F(HistoryStoreTest, ReplaceWithTemporarySwapsTheWholeFile) {
    // The longer old text would leave a tail behind if the new one were merely written over its
    // start.
    write_file(path, "old content that is longer than the new one");
    const auto temporary = write_temporary_beside(path, "new");
    ASSERT_TRUE(temporary.has_value());
    // The temporary needs a name of its own, or the target would be overwritten before the
    // replacement step.
    EXPECT_NE(*temporary, path);
    ASSERT_TRUE(replace_with_temporary(*temporary, path));
    EXPECT_EQ(read_file(path), "new");
    // The rename uses up the temporary, so no copy is left to clean up.
    EXPECT_FALSE(std::filesystem::exists(*temporary));
}

TEST_F(HistoryStoreTest, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
    // A directory in the way makes the rename fail.
    const std::string blocked = dir.file("blocked");
    // The subdirectory makes "blocked" non-empty, so it cannot be swapped for a file, and it
    // serves below as proof that the content survived.
    std::filesystem::create_directories(std::filesystem::path(blocked) / "inside");
    // Writing the temporary still works, because it goes beside the directory and not into it.
    const auto temporary = write_temporary_beside(blocked, "new");
    ASSERT_TRUE(temporary.has_value());
    EXPECT_FALSE(replace_with_temporary(*temporary, blocked));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(blocked) / "inside"));
    // On failure the function itself deletes the temporary; the caller has nothing to remove.
    EXPECT_FALSE(std::filesystem::exists(*temporary));
}

// Returns the set-aside files in sorted order, as files_in delivers them. The history itself and
// its lock file do not match the prefix.
std::vector<std::string> preserved_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const std::string& name : files_in(dir)) {
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        if (name.rfind("history.json.unreadable-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(HistoryStoreTest, UnreadableFileIsKeptUnderANewNameAtTheFirstAppend) {
    // The second run is well formed, yet it is not loaded: one bad run makes the whole file
    // unreadable, so no partial history can be saved over it.
    const std::string unreadable = "{\"runs\": [{\"score\": \"not a number\"}, {\"score\": 7}]}";
    write_file(path, unreadable);

    HistoryStore store(path);
    store.load();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.has_unreadable_file());
    EXPECT_EQ(read_file(path), unreadable) << "loading never changes the file";

    store.append(run(EntryType::single, 1));

    // The notice ends once the old content has been moved and the new file written.
    EXPECT_FALSE(store.has_unreadable_file());
    const auto kept = preserved_files(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(dir.file(kept[0])), unreadable);
    HistoryStore reloaded(path);
    reloaded.load();
    // The new file starts from the appended run alone; the valid-looking run with score 7 is found
    // only in the kept file.
    EXPECT_EQ(reloaded.entries(), std::vector<HistoryEntry>{run(EntryType::single, 1)});

    // Only the first write moves the file; later ones write in place.
    store.append(run(EntryType::single, 2));
    // Still one: the file is readable after the first save, so the second has no reason to move
    // it.
    EXPECT_EQ(preserved_files(dir.path()).size(), 1u);
}

// A run of a type this program does not know is neither dropped nor shown as
// another type: the whole file is unreadable, says why, and is kept.
TEST_F(HistoryStoreTest, UnknownTypeIsNamedAndItsFileKept) {
    // "Multi" differs from the known name only in its capital letter, so types are matched with
    // regard to case.
    const std::string content =
        "{\"runs\": [{\"type\": \"single\", \"score\": 5}, {\"type\": \"Multi\", \"score\": 7}]}";
    write_file(path, content);
    HistoryStore store(path);
    store.load();
    EXPECT_TRUE(store.entries().empty());
    ASSERT_TRUE(store.has_unreadable_file());
    // Runs are counted from 1 in the message: the entry at index 1 is reported as run 2.
    EXPECT_EQ(store.unreadable_cause(),
              "run 2 has the type \"Multi\", which this version does not know");

    store.append(run(EntryType::multi, 1));
    const auto kept = preserved_files(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(dir.file(kept[0])), content);
}

TEST_F(HistoryStoreTest, EarlierKeptFilesAreNeverOverwritten) {
    // Two unreadable files in a row, within the same second as a rule.
    for (const char* garbage : {"first garbage", "second garbage"}) {
        write_file(path, garbage);
        HistoryStore store(path);
        store.load();
        // Clearing an already empty store still saves, and that save moves the garbage away.
        store.clear();
    }
    const auto kept = preserved_files(dir.path());
    // When both moves fall in one second the time in the name is the same, and the counter has to
    // keep the second from replacing the first.
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> contents{read_file(dir.file(kept[0])), read_file(dir.file(kept[1]))};
    // Sorted by content, so the comparison does not depend on which name each text was given.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
}

TEST_F(HistoryStoreTest, WrongShapesAreKeptAsWellAsMalformedText) {
    for (const char* content : {"[1, 2, 3]", "{\"runs\": {}}", ""}) {
        // A directory for each shape, so the count of kept files below is 1 every time and not a
        // running total.
        TempDir own;
        const std::string own_path = own.file("history.json");
        write_file(own_path, content);
        HistoryStore store(own_path);
        store.load();
        EXPECT_TRUE(store.has_unreadable_file()) << content;
        store.append(run(EntryType::multi, 5));
        const auto kept = preserved_files(own.path());
        ASSERT_EQ(kept.size(), 1u) << content;
        EXPECT_EQ(read_file(own.file(kept[0])), content);
    }
}

TEST_F(HistoryStoreTest, UnreadableFileRemovedMeanwhileIsNoObstacle) {
    write_file(path, "garbage");
    HistoryStore store(path);
    store.load();
    // Removed after load() has marked it unreadable: the save finds nothing to move, must not fail
    // on that, and drops the mark.
    std::filesystem::remove(path);
    store.append(run(EntryType::single, 1));
    EXPECT_TRUE(preserved_files(dir.path()).empty());
    EXPECT_FALSE(store.has_unreadable_file()) << "no notice of a file that is gone";
    EXPECT_EQ(read_file(path), serialize_history(store.entries()));
}

// The third argument is the number of the attempt. Attempt 1 adds the time alone, attempt 2 adds
// "-2", which gives a free name when the first is taken.
TEST(UnreadableFileName, AddsTheTimeAndACounterFromTheSecondCandidate) {
    EXPECT_EQ(unreadable_file_name("/d/history.json", "20250131-091542", 1),
              "/d/history.json.unreadable-20250131-091542");
    EXPECT_EQ(unreadable_file_name("/d/history.json", "20250131-091542", 2),
              "/d/history.json.unreadable-20250131-091542-2");
}

TEST(LocalTimestamp, HasTheFileNameForm) {
    const std::string stamp = local_timestamp_for_file_name();
    // Eight digits, a hyphen and six digits make 15 characters, as in 20250131-091542. ASSERT ends
    // the test on another length, before the positions are checked.
    ASSERT_EQ(stamp.size(), 15u) << stamp;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // Index 8 is the ninth character, right after the first eight digits.
        if (i == 8) {
            EXPECT_EQ(stamp[i], '-');
        } else {
            // std::isdigit needs a value in the range of unsigned char, hence the cast.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        }
    }
}

}  // namespace
}  // namespace quilvane
