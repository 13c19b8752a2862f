#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_reader.h"

namespace quilvane {

// What every command's usage and help say about it and which options it reads:
// one entry per command, from which its parsing, its synopsis and its help's
// option lines all come. The command table (command_table.h) adds what runs
// them; the commands print their usage from here.
struct CommandUsage {
    std::string_view name;
    std::string_view summary;         // one line
    std::vector<OptionSpec> options;  // what the command reads, in the order its help lists them
    // The words after "quilvane-cli ", as lines that the usage texts indent to
    // line up after the program's name. An option is named alone ("[--spp]"); the
    // usage adds the name of its value from `options` ("[--spp S]").
    std::vector<std::string_view> synopsis;
};

// Every command, in the order the help lists them; "run" first, the default.
const std::vector<CommandUsage>& command_usages();

// The command called `name`, or nothing.
const CommandUsage* find_command_usage(std::string_view name);

// The options of the command called `name` (none for an unknown one).
const std::vector<OptionSpec>& command_options(std::string_view name);

// The image options shared by run and stress: --width, --height, --spp, --depth,
// --tile, with their help.
std::vector<OptionSpec> shape_option_specs();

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
