/*
 * Runs a table of command lines through answer_window_arguments and compares the whole answer:
 * whether to open the window, whether the text is an error, the exit code and the text.
 */
#include "ui/window_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilvane {
namespace {

struct ArgumentsCase {
    std::vector<std::string> arguments;
    bool open_window;
    bool is_error;
    int exit_code;
    std::string text_contains;  // empty: no text at all
};

// A known option is accepted only on its own: in "--version --json" the second argument makes the
// whole line an error with exit code 2, and the message names that argument.
TEST(WindowArgumentsTest, OpensTheWindowOnlyWithoutArgumentsAndAnswersTheRestAtOnce) {
    const std::vector<ArgumentsCase> cases{
        {{}, true, false, 0, ""},
        {{"--version"}, false, false, 0, "quilvane 2.0.7\n"},
        {{"--help"}, false, false, 0, "Usage: quilvane [--help | --version]"},
        {{"-h"}, false, false, 0, "--version  show the program's version"},
        {{"--verbose"}, false, true, 2, "unknown argument \"--verbose\""},
        {{"run"}, false, true, 2, "unknown argument \"run\""},
        {{"--version", "--json"}, false, true, 2, "unknown argument \"--json\""},
        {{"--help", "me"}, false, true, 2, "unknown argument \"me\""},
    };
    for (const ArgumentsCase& c : cases) {
        // front() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        const WindowArgumentsAnswer answer = answer_window_arguments(c.arguments, "2.0.7");
        EXPECT_EQ(answer.open_window, c.open_window) << shown;
        EXPECT_EQ(answer.is_error, c.is_error) << shown;
        EXPECT_EQ(answer.exit_code, c.exit_code) << shown;
        // Searching for an empty string succeeds in any text, so "no text" needs its own check.
        if (c.text_contains.empty()) {
            EXPECT_TRUE(answer.text.empty()) << shown;
        } else {
            EXPECT_NE(answer.text.find(c.text_contains), std::string::npos)
                << shown << ": " << answer.text;
        }
    }
}

}  // namespace
}  // namespace quilvane
