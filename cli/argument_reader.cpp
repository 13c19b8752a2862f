// The command line's one argument reader, on CLI11: it splits the words into
// options and values; the commands check the values and word the errors.

#include "cli/argument_reader.h"

#include <CLI/CLI.hpp>

#include "cli/nearest_word.h"

#include <algorithm>
#include <memory>

namespace quilvane {

ReadArguments read_arguments(const std::vector<OptionSpec>& specs,
                             const std::vector<std::string>& args, std::string_view unknown_word) {
    CLI::App app;
    app.set_help_flag();  // help is the command table's, not CLI11's
    app.allow_extras();   // reported below in the command line's words
    std::vector<std::unique_ptr<std::string>> values;
    std::vector<std::pair<const OptionSpec*, CLI::Option*>> options;
    for (const OptionSpec& spec : specs) {
        CLI::Option* option = nullptr;
        if (spec.value_name.empty()) {
            option = app.add_flag(spec.name);
        } else {
            values.push_back(std::make_unique<std::string>());
            option = app.add_option(spec.name, *values.back())
                         ->expected(1)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
        options.emplace_back(&spec, option);
    }
    ReadArguments read;
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        // Only a value left out reaches here: "--spp: 1 required TEXT missing".
        const std::string what = failure.what();
        const std::string name = what.substr(0, what.find(':'));
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&name](const OptionSpec& s) { return s.name == name; });
        read.error =
            spec != specs.end() && !spec->missing.empty() ? spec->missing : name + " needs a value";
        return read;
    }
    const std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        const std::string& word = extras.front();
        read.error = "unknown " + std::string(unknown_word) + " '" + word + "'";
        // A mistyped option: name the one most likely meant.
        if (word.starts_with("-")) {
            std::vector<std::string> names;
            for (const OptionSpec& spec : specs) {
                names.push_back(spec.name);
            }
            const std::string nearest = nearest_word(word.substr(0, word.find('=')), names);
            if (!nearest.empty()) {
                read.error += "; did you mean " + nearest + "?";
            }
        }
        return read;
    }
    std::size_t value_index = 0;
    for (const auto& [spec, option] : options) {
        const bool given = option->count() > 0;
        if (spec->value_name.empty()) {
            if (given) {
                read.values.emplace(spec->name, std::string());
            }
            continue;
        }
        const std::string& value = *values[value_index++];
        if (given) {
            read.values.emplace(spec->name, value);
        }
    }
    return read;
}

std::string options_help(const std::vector<OptionSpec>& specs) {
    std::size_t width = 0;
    for (const OptionSpec& spec : specs) {
        width = std::max(width, spec.name.size() + 1 + spec.value_name.size());
    }
    std::string text;
    for (const OptionSpec& spec : specs) {
        std::string left = spec.name;
        if (!spec.value_name.empty()) {
            left += ' ' + spec.value_name;
        }
        text += "  " + left + std::string(width - left.size() + 2, ' ') + spec.help + '\n';
    }
    return text;
}

}  // namespace quilvane
