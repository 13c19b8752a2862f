/*
 * Checks the command-line reader against one small option table. The first test feeds it argument
 * lists and compares the values or the error it returns; the second compares the help text made
 * from the same table.
 */
#include "cli/argument_reader.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

// An empty second field makes the option a flag that takes no value, and an empty fourth field
// leaves the missing-value message to the reader's own "needs a value" wording.
const std::vector<OptionSpec> kSpecs = {
    {"--spp", "S", "samples", ""},
    {"--image", "FILE", "image", "--image needs a file name"},
    {"--json", "", "json", ""},
};

struct ReadCase {
    std::vector<std::string> args;
    std::map<std::string, std::string, std::less<>> values;
    std::string error;
};

TEST(ArgumentReader, ReadsValuesFlagsAndSaysWhatIsWrong) {
    const ReadCase cases[] = {
        {{}, {}, ""},
        {{"--spp", "5", "--json"}, {{"--spp", "5"}, {"--json", ""}}, ""},
        {{"--spp=7"}, {{"--spp", "7"}}, ""},
        {{"--spp", "3", "--spp", "4"}, {{"--spp", "4"}}, ""},  // the last one counts
        {{"--spp", ""}, {{"--spp", ""}}, ""},                  // checked by the command
        {{"--spp"}, {}, "--spp needs a value"},
        {{"--json", "--image"}, {}, "--image needs a file name"},
        {{"--json", "stray", "--bogus"}, {}, "unknown option 'stray'"},
        {{"--bogus", "1"}, {}, "unknown option '--bogus'"},
    };
    for (const ReadCase& c : cases) {
        const ReadArguments read = read_arguments(kSpecs, c.args);
        EXPECT_EQ(read.error, c.error) << testing::PrintToString(c.args);
        // After an error the content of values is left open, so it is compared only for successful
        // reads.
        if (c.error.empty()) {
            EXPECT_EQ(read.values, c.values) << testing::PrintToString(c.args);
        }
    }
    // The third argument replaces the word "option" in the message.
    EXPECT_EQ(read_arguments(kSpecs, {"-x"}, "argument").error, "unknown argument '-x'");
}

TEST(ArgumentReader, HelpLinesAlignTheDescriptions) {
    EXPECT_EQ(options_help(kSpecs),
              "  --spp S       samples\n"
              "  --image FILE  image\n"
              "  --json        json\n");
}

}  // namespace
}  // namespace quilvane
