// Every usage text comes from the one list of commands: the README's command
// list and each command's options must agree with it.

#include "cli/command_usage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/digests_command.h"
#include "cli/history_command.h"
#include "cli/json_flag.h"
#include "cli/nearest_word.h"
#include "cli/run_options.h"
#include "cli/scaling_command.h"
#include "cli/stress_command.h"

namespace quilvane {
namespace {

// The indented block that follows the README's line introducing the command line.
std::string readme_command_list() {
    std::ifstream in(std::string(QUILVANE_SOURCE_DIR) + "/README.md");
    std::string line;
    while (std::getline(in, line) && line.find("is the headless benchmark") == std::string::npos) {
    }
    std::getline(in, line);  // the blank line before the block
    std::string block;
    while (std::getline(in, line) && line.starts_with("    ")) {
        block += line.substr(4) + "\n";
    }
    return block;
}

TEST(CommandUsage, TheReadmeListsEveryCommandAsTheHelpDoes) {
    const std::string readme = readme_command_list();
    ASSERT_FALSE(readme.empty()) << "the README's command list was not found";
    EXPECT_EQ(readme, all_usages(""));
    for (const CommandUsage& command : command_usages()) {
        if (command.name != "run") {
            EXPECT_NE(readme.find("quilvane-cli " + std::string(command.name) + " "),
                      std::string::npos)
                << command.name;
        }
    }
}

std::set<std::string> options_named_in(const CommandUsage& usage) {
    std::set<std::string> names;
    const std::regex option("--[a-z-]+");
    for (const std::string_view line : usage.synopsis) {
        const std::string text(line);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
             it != std::sregex_iterator(); ++it) {
            names.insert(it->str());
        }
    }
    return names;
}

std::set<std::string> names_of(const std::vector<OptionSpec>& specs) {
    std::set<std::string> names;
    for (const OptionSpec& spec : specs) {
        names.insert(spec.name);
    }
    return names;
}

// The synopsis names exactly the options the command reads (and its help lists).
TEST(CommandUsage, EachSynopsisNamesExactlyTheOptionsItsCommandTakes) {
    const std::pair<const char*, const std::vector<OptionSpec>*> commands[] = {
        {"run", &run_option_specs()},         {"stress", &stress_option_specs()},
        {"scaling", &scaling_option_specs()}, {"history", &history_option_specs()},
        {"digests", &digests_option_specs()}, {"sysinfo", &json_flag_specs()},
    };
    for (const auto& [name, specs] : commands) {
        const CommandUsage* usage = find_command_usage(name);
        ASSERT_NE(usage, nullptr) << name;
        EXPECT_EQ(options_named_in(*usage), names_of(*specs)) << name;
    }
}

TEST(CommandUsage, OneCommandsUsageLinesUpUnderTheProgramName) {
    EXPECT_EQ(command_usage("stress"),
              "usage: quilvane-cli stress [--minutes M | --seconds SEC] [--threads N] [--json] "
              "[--inject-fault]\n"
              "                    [--width W] [--height H] [--spp S] [--depth D] [--tile T]\n");
    EXPECT_EQ(command_usage("sysinfo"), "usage: quilvane-cli sysinfo [--json]\n");
}

// The synopsis takes each option's value from the option itself, so the usage and
// the help's option lines cannot name it differently.
TEST(CommandUsage, EachSynopsisShowsTheValueEachOptionTakes) {
    for (const CommandUsage& command : command_usages()) {
        const std::string usage = command_usage(command.name);
        for (const OptionSpec& spec : command.options) {
            const std::string shown =
                spec.value_name.empty() ? spec.name : spec.name + " " + spec.value_name;
            EXPECT_NE(usage.find(shown), std::string::npos) << command.name << ": " << shown;
            EXPECT_EQ(&command_options(command.name), &command.options);
        }
    }
    EXPECT_NE(command_usage("run").find("[--image FILE.png|FILE.ppm|DEVICE] [--json]"),
              std::string::npos);
    EXPECT_TRUE(command_options("frobnicate").empty());
}

TEST(NearestWord, NamesTheCandidateFewEditsAwayOrNothing) {
    const std::vector<std::string> options{"--threads", "--json", "--mode", "--max-minutes"};
    const std::pair<const char*, const char*> cases[] = {
        {"--thread", "--threads"},
        {"--thraeds", "--threads"},
        {"--jsno", "--json"},
        {"--mod", "--mode"},
        {"--max-minute", "--max-minutes"},
        {"--colour", ""},
        {"-j", ""},
    };
    for (const auto& [word, nearest] : cases) {
        EXPECT_EQ(nearest_word(word, options), nearest) << word;
    }
    EXPECT_EQ(nearest_command("stres"), "stress");
    EXPECT_EQ(nearest_command("hsitory"), "history");
    EXPECT_EQ(nearest_command("frobnicate"), "");
}

}  // namespace
}  // namespace quilvane
