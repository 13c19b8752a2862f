#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/argument_reader.h"

namespace quilvane {

// `quilvane-cli config`: shows the lasting settings; `quilvane-cli config submit
// on|off` turns submitting finished runs on or off for good (the window and the
// command line both follow it). `args` are the words after "config". Exit codes:
// 0 done, 1 the settings file cannot be read or written (it is left as it is),
// 2 bad arguments.
int run_config_command(const std::vector<std::string>& args, const std::string& settings_path,
                       std::ostream& out, std::ostream& err);

// The command's usage, from command_usages().
std::string config_usage();
const std::vector<OptionSpec>& config_option_specs();

}  // namespace quilvane
