#include "cli/command_usage.h"

#include <algorithm>

#include "cli/nearest_word.h"

namespace quilvane {
namespace {

constexpr std::string_view kProgram = "quilvane-cli ";

// The synopsis's lines after `lead` (which ends with the program's name), the
// later ones indented as far as the first one's words start.
std::string synopsis_lines(const CommandUsage& command, std::string_view lead) {
    std::string text;
    const std::string indent(lead.size(), ' ');
    bool first = true;
    for (const std::string_view line : command.synopsis) {
        text += first ? std::string(lead) : indent;
        text += line;
        text += '\n';
        first = false;
    }
    return text;
}

}  // namespace

const std::vector<CommandUsage>& command_usages() {
    static const std::vector<CommandUsage> usages = {
        {"run",
         "run the benchmark (the default command): single-core, then multi-core",
         {"[run] [--mode single|multi|both] [--threads N]", "[--runs K|auto] [--max-minutes M]",
          "[--width W] [--height H] [--spp S] [--depth D] [--tile T]",
          "[--image FILE.png|FILE.ppm|DEVICE] [--json] [--no-history] [--no-submit]",
          "[--server HOST[:PORT]] [--ca-file PEM]"}},
        {"stress",
         "render the benchmark image in a loop, checking every image, to test stability",
         {"stress [--minutes M | --seconds SEC] [--threads N] [--json] [--inject-fault]",
          "[--width W] [--height H] [--spp S] [--depth D] [--tile T]"}},
        {"scaling",
         "render the benchmark image at 1, 2, 4, ... threads and show how the score scales",
         {"scaling [--max N] [--json] [--no-history]"}},
        {"history",
         "list, export (JSON, CSV) or delete the recorded runs",
         {"history [--json | --csv] | delete N"}},
        {"sysinfo",
         "describe this machine: processor, caches, memory, graphics, system",
         {"sysinfo [--json]"}},
        {"leaderboard",
         "show the leaderboard's rankings, marking this machine's processor",
         {"leaderboard [--type single|multi] [--json] [--server HOST[:PORT]] [--ca-file PEM]"}},
        {"digests",
         "print the benchmark image's tile digests, or check K tiles against the built-in table",
         {"digests [--threads N] | --check K"}},
        {"config",
         "show the lasting settings, or turn submitting finished runs on or off for good",
         {"config [submit on|off]"}},
        {"machine-id",
         "show the random id this installation's submissions carry, or make a new one",
         {"machine-id [--reset]"}},
        {"help", "show the options and exit codes of a command", {"help [COMMAND]"}},
    };
    return usages;
}

const CommandUsage* find_command_usage(std::string_view name) {
    const std::vector<CommandUsage>& usages = command_usages();
    const auto found = std::ranges::find(usages, name, &CommandUsage::name);
    return found == usages.end() ? nullptr : &*found;
}

std::string command_usage(std::string_view name) {
    const CommandUsage* command = find_command_usage(name);
    if (command == nullptr) {
        return all_usages();
    }
    return synopsis_lines(*command, "usage: " + std::string(kProgram));
}

std::string all_usages(std::string_view first) {
    std::string text;
    const std::string others(first.size(), ' ');
    for (const CommandUsage& command : command_usages()) {
        text += synopsis_lines(
            command, (text.empty() ? std::string(first) : others) + std::string(kProgram));
    }
    return text + others + std::string(kProgram) + "--version\n";
}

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
