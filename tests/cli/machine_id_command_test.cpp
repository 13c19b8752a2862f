/*
 * Drives the machine-id command through its argument list and two streams, checking exit codes,
 * output and the id file together. Each test builds a fresh fixture with its own TempDir, and the
 * id file is expected beside the history path, the one location the command is given. The calls
 * within a test share that file, so their order matters.
 */
#include "cli/machine_id_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "history/machine_id.h"
#include "temp_dir.h"

namespace quilvane {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

struct Output {
    int code = -1;
    std::string out;
    std::string err;
};

class MachineIdCommandTest : public ::testing::Test {
  protected:
    Output machine_id(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        Output result;
        result.code = run_machine_id_command(args, history, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    TempDir dir;
    std::string history = dir.file("history.json");
    std::string id_file = dir.file("machine_id.txt");
};

TEST_F(MachineIdCommandTest, ShowsTheSameIdUntilResetThenTheNewOne) {
    const Output first = machine_id({});
    ASSERT_EQ(first.code, 0) << first.err;
    // 33 characters are the 32 of the id and a closing newline, and the file must hold the same
    // 33.
    ASSERT_EQ(first.out.size(), 33u) << first.out;
    const std::string id = first.out.substr(0, 32);
    EXPECT_TRUE(is_machine_id(id)) << first.out;
    EXPECT_EQ(read_file(id_file), first.out);
    EXPECT_EQ(machine_id({}).out, first.out);

    const Output reset = machine_id({"--reset"});
    ASSERT_EQ(reset.code, 0) << reset.err;
    EXPECT_NE(reset.out, first.out);
    EXPECT_TRUE(is_machine_id(reset.out.substr(0, 32))) << reset.out;
    EXPECT_EQ(machine_id({}).out, reset.out);
}

TEST_F(MachineIdCommandTest, BadArgumentsAndAnUnusableFileAreErrors) {
    const Output bad = machine_id({"--rest"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("unknown argument '--rest'"), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(id_file)) << "a bad argument does nothing";

    write_file(id_file, "edited by hand");
    const Output unusable = machine_id({});
    EXPECT_EQ(unusable.code, 1);
    EXPECT_EQ(unusable.out, "");
    EXPECT_NE(unusable.err.find(id_file), std::string::npos) << unusable.err;
    EXPECT_EQ(read_file(id_file), "edited by hand");
    // An explicit reset replaces text that is no valid id; the plain call above had to leave it
    // alone.
    EXPECT_EQ(machine_id({"--reset"}).code, 0);
}

}  // namespace
}  // namespace quilvane
