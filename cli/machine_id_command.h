#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quilvane {

// `quilvane-cli machine-id [--reset]`: prints this installation's machine id,
// the random identifier sent with every submission (made on first need beside
// the history file); --reset replaces it by a new one and prints that. `args`
// are the words after "machine-id". Exit codes: 0 done, 1 the id could not be
// read or written (the reason on `err`), 2 a bad argument.
int run_machine_id_command(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

// The same for the history file at `history_path`.
int run_machine_id_command(const std::vector<std::string>& args, const std::string& history_path,
                           std::ostream& out, std::ostream& err);

}  // namespace quilvane
