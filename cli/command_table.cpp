#include "cli/command_table.h"

#include <algorithm>
#include <iostream>

#include "cli/config_command.h"
#include "cli/console.h"
#include "cli/digests_command.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
#include "cli/json_flag.h"
#include "cli/leaderboard_command.h"
#include "cli/machine_id_command.h"
#include "cli/run_command.h"
#include "cli/run_options.h"
#include "cli/scaling_command.h"
#include "cli/stress_command.h"
#include "cli/sysinfo_command.h"
#include "history/history_location.h"
#include "history/user_settings.h"
#include "sysinfo/cpu_sensors.h"
#include "sysinfo/system_info.h"
#include "version/program_version.h"

namespace quilvane {
namespace {

int run_run(const std::vector<std::string>& args) {
    const ParsedRunOptions parsed = parse_run_options(args);
    if (!parsed.options) {
        std::cerr << "quilvane-cli: " << parsed.error << '\n' << run_usage();
        return kExitBadArguments;
    }
    if (!parsed.options->server.empty() || !parsed.options->ca_file.empty()) {
        const ParsedEndpoint endpoint =
            parse_leaderboard_server(parsed.options->server, parsed.options->ca_file);
        if (!endpoint.endpoint) {
            std::cerr << "quilvane-cli: " << endpoint.error << '\n' << run_usage();
            return kExitBadArguments;
        }
    }
    RunEnvironment env;
    env.progress_on_terminal = stderr_is_terminal();
    env.terminal_columns = stderr_terminal_width();
    if (!parsed.options->custom() || parsed.options->json) {
        env.machine = probe_system_info();
        env.cpu_name = parsed.options->custom() ? std::string() : env.machine->cpu_name;
    }
    if (parsed.options->submit && !parsed.options->custom()) {
        // The lasting setting beside the history turns submitting off for good.
        const LoadedSettings settings =
            load_user_settings(user_settings_path(default_history_location().path));
        if (!settings.error.empty()) {
            std::cerr << "quilvane-cli: " << settings.error
                      << "; runs are not submitted until it is fixed or removed\n";
        } else if (!settings.settings.submit && !parsed.options->json) {
            std::cout << "Leaderboard: submitting is off (quilvane-cli config submit on)\n";
        }
        if (submit_allowed(settings)) {
            env.submit = make_run_submitter(parsed.options->server, parsed.options->ca_file);
        }
    }
    return run_benchmark_command(*parsed.options, env, std::cout, std::cerr);
}

int run_stress(const std::vector<std::string>& args) {
    const ParsedStressOptions parsed = parse_stress_options(args);
    if (!parsed.options) {
        std::cerr << "quilvane-cli: stress: " << parsed.error << '\n' << stress_usage();
        return kExitBadArguments;
    }
    StressEnvironment env;
    env.progress_on_terminal = stderr_is_terminal();
    env.terminal_columns = stderr_terminal_width();
    env.sensors = [] {
        const CpuSensorReading r = read_cpu_sensors();
        return StressSensorSample{r.clock_mhz, r.temperature_c};
    };
    return run_stress_command(*parsed.options, env, std::cout, std::cerr);
}

int run_history(const std::vector<std::string>& args) {
    return run_history_command(args, std::cout, std::cerr);
}

int run_config(const std::vector<std::string>& args) {
    return run_config_command(args, user_settings_path(default_history_location().path), std::cout,
                              std::cerr);
}

int run_scaling(const std::vector<std::string>& args) {
    return run_scaling_command(args, std::cout, std::cerr);
}

const std::vector<OptionSpec>& scaling_option_specs() {
    static const std::vector<OptionSpec> specs = {
        {"--max", "N", "stop at N threads (default: every logical processor)", ""},
        {"--json", "", "print the table as one JSON object", ""},
        {"--no-history", "", "do not keep the points in the history", ""}};
    return specs;
}

int run_machine_id(const std::vector<std::string>& args) {
    return run_machine_id_command(args, std::cout, std::cerr);
}

const std::vector<OptionSpec>& machine_id_option_specs() {
    static const std::vector<OptionSpec> specs = {
        {"--reset", "", "replace this installation's id by a new random one", ""}};
    return specs;
}

int run_sysinfo(const std::vector<std::string>& args) {
    return run_sysinfo_command(args, std::cout, std::cerr);
}

int run_leaderboard(const std::vector<std::string>& args) {
    return run_leaderboard_command(args, std::cout, std::cerr);
}

int run_digests(const std::vector<std::string>& args) {
    return run_digests_command(args, std::cout, std::cerr);
}

const std::vector<OptionSpec>& no_options() {
    static const std::vector<OptionSpec> none;
    return none;
}

int run_help(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cout << general_help();
        return kExitOk;
    }
    const Command* command = find_command(args.front());
    if (command == nullptr || args.size() > 1) {
        std::cerr << "quilvane-cli: help: unknown command '" << args.front() << "'\n"
                  << run_usage();
        return kExitBadArguments;
    }
    std::cout << command_help(*command);
    return kExitOk;
}

constexpr std::pair<int, std::string_view> kBadArguments{
    kExitBadArguments, "the arguments were not understood; nothing ran"};

}  // namespace

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        {"run",
         "run the benchmark (the default command): single-core, then multi-core",
         "[run] [--mode single|multi|both] [--threads N] [--runs K]\n"
         "                    [--width W] [--height H] [--spp S] [--depth D] [--tile T]\n"
         "                    [--image FILE.png|FILE.ppm] [--json] [--no-history] [--no-submit]\n"
         "                    [--server HOST[:PORT]] [--ca-file PEM]",
         run_option_specs,
         {{kExitOk, "done"},
          {kExitFailure, "the image or the history could not be written (the results are shown)"},
          kBadArguments,
          {kExitInvalidResult, "a run computed a wrong image: the processor is not reliable"},
          {kExitInterrupted, "interrupted; the runs that finished are kept"}},
         run_run},
        {"stress",
         "render the benchmark image in a loop, checking every image, to test stability",
         "stress [--minutes M] [--threads N] [--json] [--inject-fault]",
         stress_option_specs,
         {{kExitOk, "stable"},
          kBadArguments,
          {kExitInvalidResult, "unstable: an image was wrong"},
          {kExitInterrupted, "interrupted (the finished loops are reported)"}},
         run_stress},
        {"scaling",
         "render the benchmark image at 1, 2, 4, ... threads and show how the score scales",
         "scaling [--max N] [--json] [--no-history]",
         scaling_option_specs,
         {{kExitOk, "done"},
          kBadArguments,
          {kExitInvalidResult, "a point computed a wrong image or failed its timer check"},
          {kExitInterrupted, "interrupted"}},
         run_scaling},
        {"history",
         "list, export (JSON, CSV) or delete the recorded runs",
         "history [--json | --csv] | delete N",
         history_option_specs,
         {{kExitOk, "done"},
          {kExitFailure, "delete: the history cannot be read or saved (nothing deleted)"},
          kBadArguments},
         run_history},
        {"sysinfo",
         "describe this machine: processor, caches, memory, graphics, system",
         "sysinfo [--json]",
         json_flag_specs,
         {{kExitOk, "done"}, kBadArguments},
         run_sysinfo},
        {"leaderboard",
         "show the leaderboard's rankings, marking this machine's processor",
         "leaderboard [--type single|multi] [--json] [--server HOST[:PORT]] [--ca-file PEM]",
         leaderboard_option_specs,
         {{kExitOk, "done"},
          {kExitFailure, "the server could not be reached or answered badly"},
          kBadArguments},
         run_leaderboard},
        {"digests",
         "print the benchmark image's tile digests, or check K tiles against the built-in table",
         "digests [--threads N] | --check K",
         digests_option_specs,
         {{kExitOk, "done (every checked tile matches)"},
          {kExitFailure, "the digests could not be printed"},
          kBadArguments,
          {kExitInvalidResult, "a checked tile differs"},
          {kExitInterrupted, "interrupted"}},
         run_digests},
        {"config",
         "show the lasting settings, or turn submitting finished runs on or off for good",
         "config [submit on|off]",
         config_option_specs,
         {{kExitOk, "done"},
          {kExitFailure, "the settings file cannot be read or written (it is left as it is)"},
          kBadArguments},
         run_config},
        {"machine-id",
         "show the random id this installation's submissions carry, or make a new one",
         "machine-id [--reset]",
         machine_id_option_specs,
         {{kExitOk, "done"},
          {kExitFailure, "the id cannot be read or written (the reason is shown)"},
          kBadArguments},
         run_machine_id},
        {"help",
         "show the options and exit codes of a command",
         "help [COMMAND]",
         no_options,
         {{kExitOk, "done"}, kBadArguments},
         run_help},
    };
    return table;
}

const Command* find_command(std::string_view name) {
    const std::vector<Command>& table = command_table();
    const auto found = std::ranges::find(table, name, &Command::name);
    return found == table.end() ? nullptr : &*found;
}

std::string command_help(const Command& command) {
    std::string text = "usage: quilvane-cli " + std::string(command.synopsis) + "\n\n" +
                       std::string(command.summary) + "\n";
    const std::vector<OptionSpec>& options = command.options();
    if (!options.empty()) {
        text += "\nOptions:\n" + options_help(options);
    }
    text += "\nExit codes:\n";
    for (const auto& [code, meaning] : command.exit_codes) {
        std::string number = std::to_string(code);
        number.insert(0, 5 - std::min<std::size_t>(number.size(), 5), ' ');
        text += number + "  " + std::string(meaning) + "\n";
    }
    return text;
}

std::string general_help() {
    std::string text = run_usage();
    text += "\nCommands:\n";
    for (const Command& command : command_table()) {
        std::string name(command.name);
        name.resize(13, ' ');
        text += "  " + name + std::string(command.summary) + "\n";
    }
    text +=
        "\n\"quilvane-cli help COMMAND\" or \"quilvane-cli COMMAND --help\" lists a command's "
        "options and exit codes.\n";
    return text;
}

int run_command_line(const std::vector<std::string>& words) {
    if (!words.empty() && (words.front() == "--help" || words.front() == "-h")) {
        std::cout << general_help();
        return kExitOk;
    }
    if (!words.empty() && words.front() == "--version") {
        std::cout << "quilvane-cli " << program_version() << '\n';
        return kExitOk;
    }
    std::string name = "run";
    std::vector<std::string> args = words;
    if (!args.empty() && args.front().rfind("-", 0) != 0) {
        name = args.front();
        args.erase(args.begin());
    }
    const Command* command = find_command(name);
    if (command == nullptr) {
        std::cerr << "quilvane-cli: unknown command '" << name << "'\n" << run_usage();
        return kExitBadArguments;
    }
    // "--help" anywhere after a command shows that command's help instead of
    // being taken for an unknown option.
    if (std::ranges::any_of(args,
                            [](const std::string& w) { return w == "--help" || w == "-h"; })) {
        std::cout << command_help(*command);
        return kExitOk;
    }
    return command->run(args);
}

}  // namespace quilvane
