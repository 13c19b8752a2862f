/*
 * Holds the static table of each command's summary, options and synopsis, and builds the usage
 * texts from it. A synopsis line names its options alone; with_value_names adds the value names
 * from the same entry's options, and synopsis_lines puts the program's name or an indent in front.
 * command_usage does this for one command and all_usages for the whole table. Lookups hand out
 * pointers, references and views into the table, which is built once and not changed afterwards.
 */
#include "cli/command_usage.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "cli/nearest_word.h"
#include "engine/bench/bench_config.h"

namespace quilvane {
namespace {

// The trailing space belongs to it: the words of a synopsis follow directly, and the indent of
// later lines is counted from its length.
constexpr std::string_view kProgram = "quilvane-cli ";

// One synopsis line with each option that takes a value followed by its value's
// name, as the command's options name it.
std::string with_value_names(std::string_view line, const std::vector<OptionSpec>& options) {
    // Copies the line piece by piece, each piece ending with an option's name, and puts the
    // value's name behind it. "digests [--threads] | --check" becomes "digests [--threads N] |
    // --check K". The search runs over the original line and not over `text`, so inserted value
    // names are not scanned again.
    std::string text;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find("--", at);
        if (start == std::string_view::npos) {
            break;
        }
        // A name ends at a space, "]" or "|". One that ends the line, like --check above, gives
        // npos, which the min turns into the line's length.
        const std::size_t end = std::min(line.find_first_of(" ]|", start), line.size());
        const std::string_view name = line.substr(start, end - start);
        text += line.substr(at, end - at);
        const auto spec = std::ranges::find(options, name, &OptionSpec::name);
        // An option missing from `options`, or a flag, is copied without a value name, so a
        // misspelled name in a synopsis shows up only as a missing value.
        if (spec != options.end() && !spec->value_name.empty()) {
            text += ' ' + spec->value_name;
        }
        // Goes on behind the name just copied; this moves forward in every round, so the loop
        // ends.
        at = end;
    }
    // Adds what follows the last option, such as the closing "]", or the whole line when it names
    // no option.
    return text + std::string(line.substr(std::min(at, line.size())));
}

// The synopsis's lines after `lead` (which ends with the program's name), the
// later ones indented as far as the first one's words start.
std::string synopsis_lines(const CommandUsage& command, std::string_view lead) {
    std::string text;
    // For "usage: quilvane-cli " this is 20 spaces, so later lines start under the first word
    // after the program's name.
    const std::string indent(lead.size(), ' ');
    bool first = true;
    for (const std::string_view line : command.synopsis) {
        text += first ? std::string(lead) : indent;
        text += with_value_names(line, command.options);
        text += '\n';
        first = false;
    }
    return text;
}

}  // namespace

// The numbers in parentheses are read from benchmark_config, so these help lines follow a change
// of the benchmark's shape. --width has to stay first, because stress_options rewrites the front
// entry.
std::vector<OptionSpec> shape_option_specs() {
    const BenchConfig fixed = benchmark_config(1);
    const auto standard = [](std::int32_t value) { return " (" + std::to_string(value) + ")"; };
    return {
        {"--width", "W", "image width" + standard(fixed.width) + "; any shape change: custom", ""},
        {"--height", "H", "image height" + standard(fixed.height), ""},
        {"--spp", "S", "samples per pixel" + standard(fixed.samples_per_pixel), ""},
        {"--depth", "D", "bounces per path, at most 1000" + standard(fixed.max_depth), ""},
        {"--tile", "T", "tile size in pixels" + standard(fixed.tile_size), ""},
    };
}

namespace {

// `first`, then `rest`.
std::vector<OptionSpec> joined(std::vector<OptionSpec> first, const std::vector<OptionSpec>& rest) {
    // `first` is a copy, so the caller's list is not touched. The order of the two parts is the
    // order of the help lines.
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// The inner call puts the choice of runs before the shared shape options; the outer one adds
// output, history and leaderboard options behind them. An empty last field leaves the message for
// a forgotten value to the argument reader, which then says, for example, "--spp needs a value".
std::vector<OptionSpec> run_options() {
    return joined(
        joined(
            {
                {"--mode", "single|multi|both",
                 "which runs: single-core, multi-core or both (both)", ""},
                {"--threads", "N", "threads of the multi-core run (every logical processor)", ""},
                {"--runs", "K|auto",
                 "runs of each mode; several print a median, min, max and spread; auto repeats "
                 "until the median is known within 1 % (1)",
                 ""},
                {"--max-minutes", "M",
                 "with --runs auto: stop adding runs after M minutes in all (15)", ""},
            },
            shape_option_specs()),
        {
            {"--image", "FILE.png|FILE.ppm|DEVICE",
             "write the last run's image (.png, .ppm, or a device such as /dev/stdout, written as "
             "PPM) once the runs are done",
             "--image needs a file name"},
            {"--json", "", "print the results as one JSON document", ""},
            {"--no-history", "", "do not record the runs in the history", ""},
            {"--no-submit", "", "do not submit the runs to the leaderboard", ""},
            {"--server", "HOST[:PORT]", "the leaderboard to submit to",
             "--server needs HOST[:PORT]"},
            {"--ca-file", "PEM", "also trust the certificates of this PEM file",
             "--ca-file needs a PEM file"},
        });
}

// A smaller image makes a loop short; it is checked against its own first render
// instead of the built-in digests.
std::vector<OptionSpec> stress_options() {
    // A private copy: the new --width text below shows in stress's help, while run keeps the
    // shared wording.
    std::vector<OptionSpec> shape = shape_option_specs();
    shape.front().help =
        "image width (1920); another image is checked against a first render of it";
    return joined(
        {
            {"--minutes", "M", "run loops for at least this long, fractions allowed (10)", ""},
            {"--seconds", "SEC", "the same in seconds, for a short check", ""},
            {"--threads", "N", "render threads (every logical processor)", ""},
            {"--json", "", "print the loops and the verdict as one JSON document", ""},
            {"--inject-fault", "", "flip one bit of the first loop's image, to see a failure", ""},
        },
        shape);
}

}  // namespace

// The table is built at the first call. Its names, summaries and synopsis lines are views of
// string literals, so they stay valid for the whole program; a view of a temporary string would
// not. Words that are not options, such as "delete N" or "submit on|off", are written out in full
// in the synopsis, since with_value_names only completes names that start with "--". The brackets
// in "[run]" tell that the word may be left out.
const std::vector<CommandUsage>& command_usages() {
    static const std::vector<CommandUsage> usages = {
        {"run",
         "run the benchmark (the default command): single-core, then multi-core",
         run_options(),
         {"[run] [--mode] [--threads]", "[--runs] [--max-minutes]",
          "[--width] [--height] [--spp] [--depth] [--tile]",
          "[--image] [--json] [--no-history] [--no-submit]", "[--server] [--ca-file]"}},
        {"stress",
         "render the benchmark image in a loop, checking every image, to test stability",
         stress_options(),
         {"stress [--minutes | --seconds] [--threads] [--json] [--inject-fault]",
          "[--width] [--height] [--spp] [--depth] [--tile]"}},
        {"scaling",
         "render the benchmark image at 1, 2, 4, ... threads and show how the score scales",
         {{"--max", "N", "stop at N threads (default: every logical processor)",
           "--max needs a whole number of threads of at least 1"},
          {"--json", "", "print the table as one JSON object", ""},
          {"--no-history", "", "do not keep the points in the history", ""}},
         {"scaling [--max] [--json] [--no-history]"}},
        {"history",
         "list, export (JSON, CSV) or delete the recorded runs",
         {{"--json", "", "print the history in its file format", ""},
          {"--csv", "", "print the runs as CSV, oldest first, for a spreadsheet", ""}},
         {"history [--json | --csv] | delete N"}},
        {"sysinfo",
         "describe this machine: processor, caches, memory, graphics, system",
         {{"--json", "", "print JSON instead of text", ""}},
         {"sysinfo [--json]"}},
        {"leaderboard",
         "show the leaderboard's rankings, marking this machine's processor",
         {{"--type", "single|multi", "only this ranking (both)", "--type needs single or multi"},
          {"--json", "", "print the rankings as one JSON document", ""},
          {"--server", "HOST[:PORT]", "another leaderboard than the built-in one",
           "--server needs HOST[:PORT]"},
          {"--ca-file", "PEM", "also trust the certificates of this PEM file",
           "--ca-file needs a PEM file"}},
         {"leaderboard [--type] [--json] [--server] [--ca-file]"}},
        {"digests",
         "print the benchmark image's tile digests, or check K tiles against the built-in table",
         {{"--threads", "N", "render threads (every logical processor)", ""},
          {"--check", "K", "render K sample tiles alone and compare them with the table", ""}},
         {"digests [--threads] | --check"}},
        {"config",
         "show the lasting settings, or turn submitting finished runs on or off for good",
         {},
         {"config [submit on|off]"}},
        {"machine-id",
         "show the random id this installation's submissions carry, or make a new one",
         {{"--reset", "", "replace this installation's id by a new random one", ""}},
         {"machine-id [--reset]"}},
        {"help", "show the options and exit codes of a command", {}, {"help [COMMAND]"}},
    };
    return usages;
}

const std::vector<OptionSpec>& command_options(std::string_view name) {
    // Gives an unknown name something lasting to refer to, since the function returns a reference.
    static const std::vector<OptionSpec> none;
    const CommandUsage* command = find_command_usage(name);
    return command == nullptr ? none : command->options;
}

// The match is exact, including case; guessing at a mistyped name is left to nearest_command.
const CommandUsage* find_command_usage(std::string_view name) {
    const std::vector<CommandUsage>& usages = command_usages();
    const auto found = std::ranges::find(usages, name, &CommandUsage::name);
    return found == usages.end() ? nullptr : &*found;
}

std::string command_usage(std::string_view name) {
    const CommandUsage* command = find_command_usage(name);
    // An unknown name gets the usage of the whole program instead of an empty text.
    if (command == nullptr) {
        return all_usages();
    }
    return synopsis_lines(*command, "usage: " + std::string(kProgram));
}

// `first` appears once, in front of the first command. With "usage: " the following commands start
// with seven spaces, and the further lines of a command are indented by 20, the seven plus the 13
// of the program's name.
std::string all_usages(std::string_view first) {
    std::string text;
    const std::string others(first.size(), ' ');
    for (const CommandUsage& command : command_usages()) {
        // `text` is empty only before the first command, because each entry has at least one
        // synopsis line and so adds something.
        text += synopsis_lines(
            command, (text.empty() ? std::string(first) : others) + std::string(kProgram));
    }
    return text + others + std::string(kProgram) + "--version\n";
}

// nearest_word returns a string of its own, which ends with this function. Looking it up again
// gives the table's name, and a view of that can be returned. When no name is near, the lookup
// finds nothing and the result is an empty view.
std::string_view nearest_command(std::string_view word) {
    std::vector<std::string> names;
    for (const CommandUsage& command : command_usages()) {
        names.emplace_back(command.name);
    }
    const std::string nearest = nearest_word(word, names);
    const CommandUsage* found = find_command_usage(nearest);
    return found == nullptr ? std::string_view() : found->name;
}

}  // namespace quilvane
