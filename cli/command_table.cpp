/*
 * Turns the words of a quilvane-cli command line into a call of one command's function, whose
 * result is the exit code. run_command_line answers a leading --help or --version itself,
 * otherwise looks the command up in a static table and either prints its help or calls it with the
 * remaining words. The functions for run and stress parse their options and fill an environment
 * before any rendering starts. Help joins this table's exit codes with the synopsis, summary and
 * options from command_usages(), matched by name, so a command has to be spelled the same in both.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <iostream>

#include "cli/command_usage.h"
#include "cli/config_command.h"
#include "cli/console.h"
#include "cli/digests_command.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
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

// Checks everything that can be wrong with the arguments before it probes the machine or reads the
// settings, so a bad argument costs no benchmark time. What the run needs from outside is then
// gathered in `env`.
int run_run(const std::vector<std::string>& args) {
    const ParsedRunOptions parsed = parse_run_options(args);
    if (!parsed.options) {
        std::cerr << "quilvane-cli: " << parsed.error << '\n' << run_usage();
        return kExitBadArguments;
    }
    // The parsed endpoint is used for its error alone: the submitter further down is given the two
    // strings again. Either option is enough to trigger the check, even for a run that will not be
    // submitted.
    if (!parsed.options->server.empty() || !parsed.options->ca_file.empty()) {
        const ParsedEndpoint endpoint =
            parse_leaderboard_server(parsed.options->server, parsed.options->ca_file);
        if (!endpoint.endpoint) {
            std::cerr << "quilvane-cli: " << endpoint.error << '\n' << run_usage();
            return kExitBadArguments;
        }
    }
    RunEnvironment env;
    // Both values describe stderr, so redirecting stdout to a file does not change them.
    env.progress_on_terminal = stderr_is_terminal();
    env.terminal_columns = stderr_terminal_width();
    // A custom run without --json skips the probe. A custom run with --json gets the machine
    // description, but its cpu_name stays empty.
    if (!parsed.options->custom() || parsed.options->json) {
        env.machine = probe_system_info();
        env.cpu_name = parsed.options->custom() ? std::string() : env.machine->cpu_name;
    }
    // Custom runs do not get a submitter, whatever the settings say, and the settings file is not
    // even read for them.
    if (parsed.options->submit && !parsed.options->custom()) {
        // The lasting setting beside the history turns submitting off for good.
        const LoadedSettings settings =
            load_user_settings(user_settings_path(default_history_location().path));
        if (!settings.error.empty()) {
            // An unreadable settings file does not stop the benchmark: the complaint goes to
            // stderr and the run goes on.
            std::cerr << "quilvane-cli: " << settings.error
                      << "; runs are not submitted until it is fixed or removed\n";
        } else if (!settings.settings.submit && !parsed.options->json) {
            // Left out with --json, because stdout then carries the JSON document and an extra
            // line would break it.
            std::cout << "Leaderboard: submitting is off (quilvane-cli config submit on)\n";
        }
        // env.submit is filled in here and nowhere else in this function; otherwise it keeps its
        // default.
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
    // Captures nothing and takes a new reading at each call, so the stress command can sample as
    // often as it likes during its loops.
    env.sensors = [] {
        const CpuSensorReading r = read_cpu_sensors();
        return StressSensorSample{r.clock_mhz, r.temperature_c};
    };
    return run_stress_command(*parsed.options, env, std::cout, std::cerr);
}

// Like its neighbours below, it only supplies the standard streams, which gives the command the
// plain signature that Command::run points to.
int run_history(const std::vector<std::string>& args) {
    return run_history_command(args, std::cout, std::cerr);
}

int run_config(const std::vector<std::string>& args) {
    // The path is built the same way as in run_run, so what `config submit off` stores is what the
    // next run reads. Change both together.
    return run_config_command(args, user_settings_path(default_history_location().path), std::cout,
                              std::cerr);
}

int run_scaling(const std::vector<std::string>& args) {
    return run_scaling_command(args, std::cout, std::cerr);
}

int run_machine_id(const std::vector<std::string>& args) {
    return run_machine_id_command(args, std::cout, std::cerr);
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

// One line naming the unknown command and the nearest known one, then that
// command's usage; without a near one, every command's.
std::string unknown_command_text(std::string_view context, std::string_view name) {
    // `context` goes between the program's name and the message: with "help: " the line starts
    // "quilvane-cli: help: unknown command", with an empty one the message follows directly.
    std::string text =
        "quilvane-cli: " + std::string(context) + "unknown command '" + std::string(name) + "'";
    const std::string_view nearest = nearest_command(name);
    if (nearest.empty()) {
        return text + "\n" + all_usages();  // nothing like it: what there is
    }
    return text + "; did you mean " + std::string(nearest) + "?\n" + command_usage(nearest);
}

int run_help(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cout << general_help();
        return kExitOk;
    }
    // The name is looked up before the words are counted, so `help bogus run` complains about
    // bogus and not about the second word.
    const Command* command = find_command(args.front());
    if (command == nullptr) {
        std::cerr << unknown_command_text("help: ", args.front());
        return kExitBadArguments;
    }
    if (args.size() > 1) {
        std::cerr << "quilvane-cli: help: one command at a time, not '" << args[1] << "'\n"
                  << command_usage("help");
        return kExitBadArguments;
    }
    std::cout << command_help(*command);
    return kExitOk;
}

// Shared by the rows below so that the wording of this exit code is the same in every command's
// help.
constexpr std::pair<int, std::string_view> kBadArguments{
    kExitBadArguments, "the arguments were not understood; nothing ran"};

}  // namespace

const std::vector<Command>& command_table() {
    // Built at the first call and kept until the program ends, so the pointers find_command
    // returns stay valid. The position of a row does not matter for the lookup.
    static const std::vector<Command> table = {
        {"run",
         {{kExitOk, "done"},
          {kExitFailure, "the image or the history could not be written (the results are shown)"},
          kBadArguments,
          {kExitInvalidResult, "a run computed a wrong image: the processor is not reliable"},
          {kExitInterrupted, "interrupted; the runs that finished are kept"}},
         run_run},
        {"stress",
         {{kExitOk, "stable"},
          kBadArguments,
          {kExitInvalidResult, "unstable: an image was wrong"},
          {kExitInterrupted, "interrupted (the finished loops are reported)"}},
         run_stress},
        {"scaling",
         {{kExitOk, "done"},
          kBadArguments,
          {kExitInvalidResult, "a point computed a wrong image or failed its timer check"},
          {kExitInterrupted, "interrupted"}},
         run_scaling},
        {"history",
         {{kExitOk, "done"},
          {kExitFailure, "delete: the history cannot be read or saved (nothing deleted)"},
          kBadArguments},
         run_history},
        {"sysinfo", {{kExitOk, "done"}, kBadArguments}, run_sysinfo},
        {"leaderboard",
         {{kExitOk, "done"},
          {kExitFailure, "the server could not be reached or answered badly"},
          kBadArguments},
         run_leaderboard},
        {"digests",
         {{kExitOk, "done (every checked tile matches)"},
          {kExitFailure, "the digests could not be printed"},
          kBadArguments,
          {kExitInvalidResult, "a checked tile differs"},
          {kExitInterrupted, "interrupted"}},
         run_digests},
        {"config",
         {{kExitOk, "done"},
          {kExitFailure, "the settings file cannot be read or written (it is left as it is)"},
          kBadArguments},
         run_config},
        {"machine-id",
         {{kExitOk, "done"},
          {kExitFailure, "the id cannot be read or written (the reason is shown)"},
          kBadArguments},
         run_machine_id},
        {"help", {{kExitOk, "done"}, kBadArguments}, run_help},
    };
    return table;
}

const Command* find_command(std::string_view name) {
    const std::vector<Command>& table = command_table();
    const auto found = std::ranges::find(table, name, &Command::name);
    return found == table.end() ? nullptr : &*found;
}

// A command without an entry in command_usages() would still get a text: command_usage falls back
// to all usages, and the summary and the options are left out.
std::string command_help(const Command& command) {
    const CommandUsage* usage = find_command_usage(command.name);
    std::string text = command_usage(command.name);
    if (usage != nullptr) {
        text += '\n';
        text += usage->summary;
        text += '\n';
    }
    const std::vector<OptionSpec>& options = command.options();
    if (!options.empty()) {
        text += "\nOptions:\n" + options_help(options);
    }
    text += "\nExit codes:\n";
    for (const auto& [code, meaning] : command.exit_codes) {
        std::string number = std::to_string(code);
        // Right-aligns the code in five columns: "0" gets four spaces in front. The min keeps the
        // unsigned subtraction from wrapping round if a number is ever longer than five
        // characters.
        number.insert(0, 5 - std::min<std::size_t>(number.size(), 5), ' ');
        text += number + "  " + std::string(meaning) + "\n";
    }
    return text;
}

std::string general_help() {
    std::string text = all_usages();
    text += "\nCommands:\n";
    for (const CommandUsage& command : command_usages()) {
        std::string name(command.name);
        // Pads the name to 13 columns. resize would also cut a longer name, so a new command of 12
        // characters or more needs a wider column; "leaderboard", with 11, leaves two spaces.
        name.resize(13, ' ');
        text += "  " + name + std::string(command.summary) + "\n";
    }
    text +=
        "\n\"quilvane-cli help COMMAND\" or \"quilvane-cli COMMAND --help\" lists a command's "
        "options and exit codes.\n";
    return text;
}

int run_command_line(const std::vector<std::string>& words) {
    // Only the first word counts here. After a command's name, --help is handled further down, and
    // --version is passed to the command like any other word.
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
    // True for a word that does not begin with "-": `--spp 4` keeps the name "run" and passes both
    // words on, while `stress --json` becomes the command stress with only --json. An empty first
    // word counts as a command name and is reported as unknown.
    if (!args.empty() && args.front().rfind("-", 0) != 0) {
        name = args.front();
        args.erase(args.begin());
    }
    const Command* command = find_command(name);
    if (command == nullptr) {
        std::cerr << unknown_command_text("", name);
        return kExitBadArguments;
    }
    // "--help" anywhere after a command shows that command's help instead of
    // being taken for an unknown option.
    if (std::ranges::any_of(args,
                            [](const std::string& w) { return w == "--help" || w == "-h"; })) {
        // Comes after the lookup, so `bogus --help` is still an unknown command. The test does not
        // know which words are values, so `run --image --help` shows the help too.
        std::cout << command_help(*command);
        return kExitOk;
    }
    return command->run(args);
}

}  // namespace quilvane
