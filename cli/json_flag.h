#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_reader.h"
#include "cli/command_usage.h"

namespace quilvane {

// The arguments of a command that takes only [--json] (and --help).
struct JsonFlagOptions {
    bool json = false;
    bool help = false;
};

// The one option of such a command: sysinfo's.
inline const std::vector<OptionSpec>& json_flag_specs() {
    return command_options("sysinfo");
}

// Nothing when an argument is not understood, after one line and `usage` (ending in a
// line break) on `err`.
inline std::optional<JsonFlagOptions> parse_json_flag(const std::vector<std::string>& args,
                                                      std::string_view command,
                                                      std::string_view usage, std::ostream& err) {
    JsonFlagOptions options;
    options.help = std::ranges::any_of(
        args, [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
    if (options.help) {
        return options;
    }
    const ReadArguments read = read_arguments(json_flag_specs(), args, "argument");
    if (!read.error.empty()) {
        err << "quilvane-cli " << command << ": " << read.error << '\n' << usage;
        return std::nullopt;
    }
    options.json = read.has("--json");
    return options;
}

}  // namespace quilvane
