/*
 * Checks how a machine id is made, recognised, stored and reset, with real files where storage
 * matters. A test's calls share nothing but the file at one path: what load_or_create_machine_id
 * or reset_machine_id writes there, the next call reads, so their order matters. Failures are read
 * from the outcome's error text, next to an empty id.
 */
#include "history/machine_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "history/executable_directory.h"
#include "temp_dir.h"

namespace quilvane {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(MachineId, LivesBesideTheHistoryFile) {
    const std::string folder = std::string("data") + kNativePathSeparator + "quilvane";
    EXPECT_EQ(machine_id_path(folder + kNativePathSeparator + "history.json"),
              folder + kNativePathSeparator + "machine_id.txt");
}

TEST(MachineId, NewIdsAre128RandomBitsInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string id = new_machine_id();
        EXPECT_TRUE(is_machine_id(id)) << id;
        // A set drops duplicates, so a size of 8 after the loop proves that all the ids differ.
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 8u) << "a fixed or badly seeded id";
    // In turn: empty, 31 digits, upper case, a letter past f, a leading space in place of a digit,
    // and 33 digits.
    for (const char* text :
         {"", "0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef",
          "0123456789abcdef0123456789abcdeg", " 123456789abcdef0123456789abcdef",
          "0123456789abcdef0123456789abcdef0"}) {
        EXPECT_FALSE(is_machine_id(text)) << text;
    }
}

TEST(MachineId, IsCreatedOnFirstNeedInItsFolderAndThenKept) {
    TempDir dir;
    // "new folder" does not exist yet, so the first call has to create it as well as the file.
    const std::string path = (dir.path() / "new folder" / "machine_id.txt").string();
    const MachineIdOutcome first = load_or_create_machine_id(path);
    ASSERT_EQ(first.error, "");
    EXPECT_TRUE(is_machine_id(first.id)) << first.id;
    EXPECT_EQ(read_file(path), first.id + "\n");
    const MachineIdOutcome again = load_or_create_machine_id(path);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "new folder"),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left behind";
}

TEST(MachineId, ResetReplacesItForGood) {
    TempDir dir;
    const std::string path = dir.file("machine_id.txt");
    const std::string before = load_or_create_machine_id(path).id;
    const MachineIdOutcome reset = reset_machine_id(path);
    ASSERT_EQ(reset.error, "");
    EXPECT_TRUE(is_machine_id(reset.id));
    EXPECT_NE(reset.id, before);
    EXPECT_EQ(load_or_create_machine_id(path).id, reset.id);
}

TEST(MachineId, FileWithSomethingElseIsReportedAndKeptUntilReset) {
    TempDir dir;
    const std::string path = dir.file("machine_id.txt");
    // A copy edited on Windows still reads; anything else is not an id.
    write_file(path, "00112233445566778899aabbccddeeff\r\n");
    EXPECT_EQ(load_or_create_machine_id(path).id, "00112233445566778899aabbccddeeff");

    write_file(path, "my-laptop\n");
    const MachineIdOutcome refused = load_or_create_machine_id(path);
    // Unrecognised content is not silently replaced: the error names the file and the --reset
    // option, and the bytes stay untouched until reset_machine_id overwrites them.
    EXPECT_EQ(refused.id, "");
    EXPECT_NE(refused.error.find(path), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("--reset"), std::string::npos) << refused.error;
    EXPECT_EQ(read_file(path), "my-laptop\n");

    EXPECT_TRUE(is_machine_id(reset_machine_id(path).id));
    EXPECT_EQ(load_or_create_machine_id(path).error, "");
}

}  // namespace
}  // namespace quilvane
