#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/argument_reader.h"
#include "cli/command_usage.h"

namespace quilvane {

// One command of quilvane-cli: what its help shows besides its usage, summary
// and options (which command_usages() holds), and what runs it. Adding a command
// is adding one entry here and one there, in the same place.
struct Command {
    std::string_view name;
    std::vector<std::pair<int, std::string_view>> exit_codes;
    int (*run)(const std::vector<std::string>& args);  // the words after the command's name

    // What the command reads, from its entry in command_usages().
    const std::vector<OptionSpec>& options() const { return command_options(name); }
};

// Every command, in the order the help lists them; "run" first, the default.
const std::vector<Command>& command_table();

// The command called `name`, or nothing.
const Command* find_command(std::string_view name);

// `quilvane-cli help COMMAND`: usage, summary, options and exit codes.
std::string command_help(const Command& command);

// `quilvane-cli --help`: every command's usage, then the list of commands.
// Both come from command_usages().
std::string general_help();

// Runs the command line's words (after the program name): picks the command
// ("run" when the first word is an option or there is none) and runs it; help
// and --version are answered here.
int run_command_line(const std::vector<std::string>& words);

}  // namespace quilvane
