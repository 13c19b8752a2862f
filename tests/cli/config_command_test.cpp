#include "cli/config_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "history/user_settings.h"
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

Output config(const std::vector<std::string>& args, const std::string& path) {
    std::ostringstream out, err;
    Output result;
    result.code = run_config_command(args, path, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

TEST(ConfigCommand, SubmitOffLastsAndOnComesBack) {
    const TempDir dir;
    const std::string path = user_settings_path(dir.file("history.json"));
    EXPECT_TRUE(config({}, path).out.starts_with("submit  on "));
    EXPECT_TRUE(submit_allowed(load_user_settings(path)));  // no file: the default

    const Output off = config({"submit", "off"}, path);
    EXPECT_EQ(off.code, 0) << off.err;
    EXPECT_EQ(off.out, "submit  off  finished runs are not submitted\n(kept in " + path + ")\n");
    EXPECT_FALSE(submit_allowed(load_user_settings(path)));
    EXPECT_TRUE(config({}, path).out.starts_with("submit  off "));

    EXPECT_EQ(config({"submit", "on"}, path).code, 0);
    EXPECT_TRUE(submit_allowed(load_user_settings(path)));
}

TEST(ConfigCommand, BadWordsExitTwoAndChangeNothing) {
    const TempDir dir;
    const std::string path = dir.file("settings.json");
    write_file(path, "{\"submit\": false}");
    const std::vector<std::string> bad[] = {
        {"submit"}, {"submit", "maybe"}, {"submit", "on", "now"}, {"colour", "on"}};
    for (const std::vector<std::string>& args : bad) {
        const Output result = config(args, path);
        EXPECT_EQ(result.code, 2) << args.size();
        EXPECT_NE(result.err.find("usage: quilvane-cli config"), std::string::npos);
        EXPECT_EQ(read_file(path), "{\"submit\": false}");
    }
}

// A settings file that cannot be read is never overwritten, and nothing is
// submitted while it stands: whoever wrote it may have turned submitting off.
TEST(ConfigCommand, UnreadableSettingsAreKeptAndStopSubmitting) {
    const TempDir dir;
    const std::string path = dir.file("settings.json");
    const std::pair<std::string, std::string> cases[] = {
        {"", " is not a settings file (not a JSON object)"},
        {"{\"submit\": ", " is not a settings file (not a JSON object)"},
        {"[true]", " is not a settings file (not a JSON object)"},
        {"{\"submit\": \"no\"}", ": \"submit\" must be true or false"},
    };
    for (const auto& [content, problem] : cases) {
        write_file(path, content);
        const LoadedSettings loaded = load_user_settings(path);
        EXPECT_EQ(loaded.error, path + problem) << content;
        EXPECT_FALSE(submit_allowed(loaded)) << content;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"submit", "on"}}) {
            const Output result = config(args, path);
            EXPECT_EQ(result.code, 1) << content;
            EXPECT_NE(result.err.find(path + problem), std::string::npos) << result.err;
            EXPECT_EQ(read_file(path), content);
        }
    }
    write_file(path, "{\"other\": 1}");  // a key it does not know: the defaults
    EXPECT_TRUE(submit_allowed(load_user_settings(path)));
}

}  // namespace
}  // namespace quilvane
