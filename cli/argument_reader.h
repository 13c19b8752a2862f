#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// One option of a command, as its help lists it and as the reader takes it.
struct OptionSpec {
    std::string name;        // "--spp"
    std::string value_name;  // "S"; empty for a flag, which takes no value
    std::string help;        // one line
    std::string missing;     // said when the value is left out; empty: "<name> needs a value"
};

// What the reader found: the last value given to each option ("" for a flag).
struct ReadArguments {
    std::map<std::string, std::string, std::less<>> values;
    std::string error;  // one line; empty when every argument was understood

    bool has(std::string_view name) const { return values.find(name) != values.end(); }
    // The option's value, or nothing when it was not given.
    const std::string* value(std::string_view name) const {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : &found->second;
    }
};

// Reads the arguments after a command word as `specs` describe them, also in the
// --name=value form. An argument no spec names is "unknown <unknown_word> 'x'",
// followed by "; did you mean --y?" when it looks like a mistyped option --y.
ReadArguments read_arguments(const std::vector<OptionSpec>& specs,
                             const std::vector<std::string>& args,
                             std::string_view unknown_word = "option");

// The options' help lines, names and values aligned:
// "  --spp S            samples per pixel ...".
std::string options_help(const std::vector<OptionSpec>& specs);

}  // namespace quilvane
