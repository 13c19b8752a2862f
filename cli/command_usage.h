#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// What every command's usage and help say about it: the one list of the
// commands' names, summaries and synopses. The command table (command_table.h)
// adds what runs them; the commands print their usage from here.
struct CommandUsage {
    std::string_view name;
    std::string_view summary;  // one line
    // The words after "quilvane-cli ", as lines that the usage texts indent to
    // line up after the program's name.
    std::vector<std::string_view> synopsis;
};

// Every command, in the order the help lists them; "run" first, the default.
const std::vector<CommandUsage>& command_usages();

// The command called `name`, or nothing.
const CommandUsage* find_command_usage(std::string_view name);

// "usage: quilvane-cli <synopsis>\n" of one command (its later lines aligned).
std::string command_usage(std::string_view name);

// Every command's synopsis, one after another, and "--version": the usage of
// the whole program, each line starting with `first` or, from the second on,
// with as many spaces.
std::string all_usages(std::string_view first = "usage: ");

// The command nearest to a mistyped `word`, for "did you mean ...?"; empty
// when none is near.
std::string_view nearest_command(std::string_view word);

}  // namespace quilvane
