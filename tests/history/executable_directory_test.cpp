/*
 * Checks how a program path is cut down to its directory, first on fixed path texts and then on
 * the test program that is running. The last test ties this to HistoryStore, whose default path
 * must lie in that same directory.
 */
#include "history/executable_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "history/history_store.h"

namespace quilvane {
namespace {

struct DirectoryCase {
    const char* path;
    const char* directory;
};

class DirectoryOf : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryOf, DropsTheLastSeparatorAndWhatFollows) {
    EXPECT_EQ(directory_of(GetParam().path), GetParam().directory);
}

// Either slash counts as a separator and the last one decides, so "a\b/c" gives "a\b". A separator
// at the very start leaves an empty text, while a path without a separator gives ".".
INSTANTIATE_TEST_SUITE_P(Paths, DirectoryOf,
                         ::testing::Values(DirectoryCase{"C:\\Bench\\quilvane.exe", "C:\\Bench"},
                                           DirectoryCase{"/opt/quilvane/quilvane", "/opt/quilvane"},
                                           DirectoryCase{"C:/mixed\\dir/app.exe", "C:/mixed\\dir"},
                                           DirectoryCase{"a\\b/c", "a\\b"},
                                           DirectoryCase{"/quilvane", ""},
                                           DirectoryCase{"quilvane.exe", "."},
                                           DirectoryCase{"", "."}));

TEST(ExecutableDirectory, HoldsThisTestProgram) {
    const std::string directory = executable_directory();
    // The test "." would stand for the current directory, which need not be the program's.
    EXPECT_NE(directory, ".");
    EXPECT_TRUE(std::filesystem::is_regular_file(directory + kNativePathSeparator +
                                                 QUILVANE_TEST_EXECUTABLE_NAME))
        << directory;
}

TEST(ExecutableDirectory, DefaultStoreUsesHistoryJsonBesideTheExecutable) {
    const HistoryStore store;
    EXPECT_EQ(store.path(), executable_directory() + kNativePathSeparator + "history.json");
    EXPECT_TRUE(store.entries().empty());
}

}  // namespace
}  // namespace quilvane
