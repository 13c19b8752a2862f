/*
 * Checks which path the history file gets and how a store acts on that choice. Tests give
 * choose_history_location an executable folder and a user folder, compare the returned strings,
 * and in places pass the location to a HistoryStore whose result a second store reads back from
 * disk. ReadOnlyFolder provides a folder that refuses new files. It lives inside a TempDir, which
 * has to be declared before it so that permissions are restored while that directory still exists.
 */
#include "history/history_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "history/executable_directory.h"
#include "history/history_store.h"
#include "temp_dir.h"

namespace quilvane {
namespace {

using test::TempDir;
using test::write_file;

namespace fs = std::filesystem;

// The adjacent raw literals join into a single line of JSON. Its cpu differs from the one run()
// sets, so a test can tell the carried-over run from an appended one.
const char* const kOneRun =
    R"({"runs":[{"cpu":"Old CPU","date":"2026-01-01T10:00:00","score":1234,)"
    R"("threads":1,"time_seconds":243.1,"type":"single"}]})";

HistoryEntry run(EntryType type, std::int32_t score) {
    HistoryEntry e;
    e.date = "2026-02-01T10:00:00";
    e.cpu = "Test CPU";
    e.type = type;
    e.score = score;
    e.time_seconds = 12.5;
    e.threads = 1;
    return e;
}

// Builds the path as text because the tests compare locations as strings, where a different
// separator would count as a difference.
std::string join(const fs::path& dir, const char* name) {
    return dir.string() + kNativePathSeparator + name;
}

// Whether a file can be created in `dir`, tried directly (not through the
// code under test).
bool can_create_file_in(const std::string& dir) {
    // The name must not belong to a file already in the folder: opening it would truncate that
    // file, and the removal below would delete it.
    const std::string probe = dir + kNativePathSeparator + "quilvane-write-probe";
    // The stream is a temporary that closes at the end of this condition, before the removal;
    // Windows does not normally delete a file that is still open.
    if (!std::ofstream(probe).is_open()) {
        return false;
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    return true;
}

// A folder this process cannot write to, as an install folder such as
// /usr/bin or Program Files is for a user. Permission bits bind everyone but
// the superuser (and Wine run by root): then a system folder no one may add
// files to stands in.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const TempDir& temp) : own_(temp.path() / "install") {
        fs::create_directories(own_);
        // Has to come before the permissions change, after which an ordinary user can add no file
        // here.
        write_file(join(own_, "history.json"), kOneRun);
        fs::permissions(own_, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // Order matters: the folder made here is preferred, and a system folder is taken only if
        // the probe still succeeds in it. When no candidate refuses the probe, path_ stays empty
        // and the tests stop at their ASSERT.
        for (const std::string& candidate :
             {own_.string(), std::string("/proc"), std::string("Z:\\proc")}) {
            std::error_code error;
            // With the error code, a candidate that does not exist counts as no directory instead
            // of throwing, and the probe is then not tried.
            if (fs::is_directory(candidate, error) && !can_create_file_in(candidate)) {
                path_ = candidate;
                break;
            }
        }
    }
    // Gives the owner write permission again, without which an ordinary user could not delete
    // history.json from the folder. The error code keeps the destructor from throwing.
    ~ReadOnlyFolder() {
        std::error_code ignored;
        fs::permissions(own_, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when this machine has no such folder.
    const std::string& path() const { return path_; }
    // Whether it holds the history of kOneRun (only the folder made here does).
    bool holds_a_history() const { return path_ == own_.string(); }

  private:
    // The folder made here, whose permissions the destructor restores even when path_ names a
    // system folder.
    fs::path own_;
    std::string path_;
};

TEST(HistoryLocation, AWritableExecutableFolderKeepsTheFileBesideTheExecutable) {
    TempDir exe;
    TempDir user;
    const HistoryLocation location =
        choose_history_location(exe.path().string(), user.path().string());
    EXPECT_EQ(location.path, join(exe.path(), "history.json"));
    EXPECT_EQ(location.first_use_source, "");
    // Counts the directory entries, so it also shows that choosing a location does not create
    // history.json itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.path()), fs::directory_iterator()), 0)
        << "the writability probe leaves nothing behind";
}

TEST(HistoryLocation, WithoutAUserFolderTheFileStaysBesideTheExecutable) {
    TempDir temp;
    const ReadOnlyFolder install(temp);
    ASSERT_FALSE(install.path().empty());
    // The empty second argument leaves no alternative, so the path stays in the install folder
    // although nothing can be written there.
    const HistoryLocation location = choose_history_location(install.path(), "");
    EXPECT_EQ(location.path, install.path() + kNativePathSeparator + "history.json");
}

// The install folder cannot be written: the runs go to the user's folder
// (created on the first save), the older file's runs come along, and nothing
// is lost or reported as lost.
TEST(HistoryLocation, AReadOnlyInstallFolderMovesTheHistoryToTheUserFolder) {
    TempDir temp;
    const ReadOnlyFolder install(temp);
    ASSERT_FALSE(install.path().empty()) << "no read-only folder on this machine";
    // Neither "data" nor "quilvane" exists yet, so the first save has to create both levels.
    const fs::path user_dir = temp.path() / "data" / "quilvane";
    const HistoryLocation location = choose_history_location(install.path(), user_dir.string());
    EXPECT_EQ(location.path, join(user_dir, "history.json"));
    EXPECT_EQ(location.first_use_source, install.path() + kNativePathSeparator + "history.json");

    HistoryStore store(location);
    store.load();
    // A system folder standing in has no history.json from this test, so nothing is carried over
    // and the expected counts start from 0 instead of 1.
    const std::size_t older_runs = install.holds_a_history() ? 1 : 0;
    ASSERT_EQ(store.entries().size(), older_runs);
    store.append(run(EntryType::multi, 5000));
    EXPECT_FALSE(store.save_failed());

    // Same location, but the user's file now exists and takes precedence. With one older run the
    // count is 2; reading the older file again would give 1.
    HistoryStore reread(location);
    reread.load();
    ASSERT_EQ(reread.entries().size(), older_runs + 1) << "read from the user folder now";
    EXPECT_EQ(reread.entries().back().score, 5000);
    if (install.holds_a_history()) {
        EXPECT_EQ(reread.entries().front().cpu, "Old CPU");
        EXPECT_EQ(test::read_file(location.first_use_source), kOneRun) << "left as it was";
    }
}

TEST(HistoryLocation, AFailedSaveIsReportedAndKeepsTheRunInMemory) {
    TempDir temp;
    const ReadOnlyFolder install(temp);
    ASSERT_FALSE(install.path().empty());
    // "sub" does not exist, and the read-only parent keeps it from being created.
    HistoryStore store(install.path() + kNativePathSeparator + "sub" + kNativePathSeparator +
                       "history.json");
    store.append(run(EntryType::single, 1000));
    EXPECT_TRUE(store.save_failed());
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_FALSE(store.save()) << "still not writable";
}

TEST(HistoryLocation, ASaveThatWorksAgainClearsTheFailure) {
    TempDir temp;
    const std::string path = join(temp.path() / "later", "history.json");
    // A regular file takes the name "later", so no directory of that name can be made until it is
    // removed.
    write_file(join(temp.path(), "later"), "a file where the folder should be");
    HistoryStore store(path);
    store.append(run(EntryType::single, 1000));
    ASSERT_TRUE(store.save_failed());
    fs::remove(temp.path() / "later");
    EXPECT_TRUE(store.save()) << "the folder is created";
    EXPECT_FALSE(store.save_failed());
    HistoryStore reread(path);
    reread.load();
    EXPECT_EQ(reread.entries().size(), 1u);
}

TEST(HistoryLocation, AnUnreadableOlderFileGivesAnEmptyHistoryAndIsNotTouched) {
    TempDir temp;
    const std::string older = join(temp.path(), "older.json");
    write_file(older, "{ not json");
    // The first path has no file yet, so load() turns to the older one given as the second member.
    HistoryStore store(HistoryLocation{join(temp.path() / "new", "history.json"), older});
    store.load();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(store.has_unreadable_file()) << "the older file is not ours to move aside";
    store.append(run(EntryType::single, 1));
    EXPECT_EQ(test::read_file(older), "{ not json");
}

TEST(HistoryLocation, TheUserFolderIsPerUser) {
    const std::string folder = user_data_directory();
    ASSERT_FALSE(folder.empty());
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    // Stops here when the variable is unset, before a std::string is built from a null pointer.
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(folder, std::string(local) + "\\Quilvane");
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts. An empty value has '\0' as its first character and, like a
    // relative one, leads to the HOME branch.
    if (xdg != nullptr && xdg[0] == '/') {
        EXPECT_EQ(folder, std::string(xdg) + "/quilvane");
    } else {
        EXPECT_EQ(folder, std::string(std::getenv("HOME")) + "/.local/share/quilvane");
    }
#endif
}

}  // namespace
}  // namespace quilvane
