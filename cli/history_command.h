#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/argument_reader.h"
#include "history/history_location.h"

namespace quilvane {

// `quilvane-cli history [--json | --csv] | delete N`: lists the stored runs of
// the file the window uses too, newest first, with that file's path and the
// best score per type; --json prints the history in its file format, --csv as
// CSV; `delete N` removes the run numbered N, as the window's delete button.
// `args` are the words after "history". Returns the exit code (2 for a bad
// argument, after one line and the usage on `err`).
int run_history_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same for the history file at `history_path`.
int run_history_command(const std::vector<std::string>& args, const std::string& history_path,
                        std::ostream& out, std::ostream& err);
int run_history_command(const std::vector<std::string>& args, const HistoryLocation& location,
                        std::ostream& out, std::ostream& err);

// The options of `history`, with their help.
const std::vector<OptionSpec>& history_option_specs();

}  // namespace quilvane
