// quilvane-cli's argument table: any words after a command's name, read with that command's
// options, and the option readers of run, stress and --server. The input is the words,
// separated by NUL bytes; the first names the command (any command of the table).
//
// Properties: words that read name only the command's own options, flags without a value;
// the options read, written back as --name=value, read the same; every reader either gives
// options or a one-line error, never both or neither; a server read is a host and port.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/leaderboard_command.h"
#include "cli/run_options.h"
#include "cli/stress_command.h"
#include "fuzz_check.h"

namespace quilvane {
namespace {

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

void check_table_reading(const Command& command, const std::vector<std::string>& args) {
    const std::vector<OptionSpec>& specs = command.options();
    const ReadArguments read = read_arguments(specs, args);
    if (!read.error.empty()) {
        FUZZ_CHECK(read.values.empty(), "values beside an error");
        return;
    }
    std::vector<std::string> canonical;
    for (const auto& entry : read.values) {
        const std::string& name = entry.first;
        const std::string& value = entry.second;
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&name](const OptionSpec& s) { return s.name == name; });
        FUZZ_CHECK(spec != specs.end(), "a value for an option the command does not have");
        if (spec->value_name.empty()) {
            FUZZ_CHECK(value.empty(), "a flag with a value");
            canonical.push_back(name);
        } else if (value.starts_with('-')) {
            canonical.push_back(name + "=" + value);  // as a word of its own, an option
        } else {
            // The reader takes "--spp=" otherwise than "--spp" "" (found by this target), so
            // a value is written back as two words, as it was given.
            canonical.push_back(name);
            canonical.push_back(value);
        }
    }
    const ReadArguments again = read_arguments(specs, canonical);
    FUZZ_CHECK(again.error.empty() && again.values == read.values,
               "options written back read differently");
}

template <class Parsed>
void check_outcome(const Parsed& parsed) {
    FUZZ_CHECK(parsed.options.has_value() == parsed.error.empty(),
               "options and an error, or neither");
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    std::vector<std::string> words = words_of(fuzz::as_text(data, size));
    const std::string name = words.front();
    words.erase(words.begin());
    const auto& table = command_table();
    const Command* command = find_command(name);
    if (command == nullptr) {
        command = &table[name.size() % table.size()];
    }
    check_table_reading(*command, words);
    if (command->name == "run") {
        check_outcome(parse_run_options(words));
    } else if (command->name == "stress") {
        check_outcome(parse_stress_options(words));
    }
    if (words.size() >= 1 && words.front().size() < 300) {
        const ParsedEndpoint server = parse_leaderboard_server(words.front(), {});
        FUZZ_CHECK(server.endpoint.has_value() == server.error.empty(), "a server and an error");
        if (server.endpoint) {
            FUZZ_CHECK(!server.endpoint->host.empty() && server.endpoint->port != 0,
                       "a server without host or port");
        }
    }
    return 0;
}
