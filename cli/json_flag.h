#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// The arguments of a command that takes only [--json] (and --help).
struct JsonFlagOptions {
    bool json = false;
    bool help = false;
};

// Nothing when an argument is not understood, after one line and the usage on `err`.
inline std::optional<JsonFlagOptions> parse_json_flag(const std::vector<std::string>& args,
                                                      std::string_view command,
                                                      std::string_view usage, std::ostream& err) {
    JsonFlagOptions options;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            err << "quilvane-cli " << command << ": unknown argument '" << arg << "'\n"
                << usage << '\n';
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace quilvane
