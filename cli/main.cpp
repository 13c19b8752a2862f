// quilvane-cli: the headless benchmark, for servers, scripts and CI.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/digests_command.h"
#include "cli/history_command.h"
#include "cli/leaderboard_command.h"
#include "cli/run_command.h"
#include "cli/run_options.h"
#include "cli/scaling_command.h"
#include "cli/stress_command.h"
#include "cli/sysinfo_command.h"
#include "sysinfo/cpu_sensors.h"
#include "sysinfo/system_info.h"
#include "version/program_version.h"

namespace {

// Picks the command from the first word and hands it the rest. Each branch returns its command's
// exit code; what falls through to the end is the benchmark itself.
int run(const std::vector<std::string>& words) {
    using namespace quilvane;
    std::string command = "run";
    std::vector<std::string> args = words;
    // A first word starting with "--" is an option of the default command, so "--submit" alone
    // means "run --submit". Any other first word is taken as a command name and removed from the
    // arguments.
    if (!args.empty() && args.front().rfind("--", 0) != 0) {
        command = args.front();
        args.erase(args.begin());
    }
    // "--help" anywhere after a known command shows the usage instead of being
    // taken for an unknown option.
    const bool known = command == "run" || command == "history" || command == "stress" ||
                       command == "digests" || command == "sysinfo" || command == "leaderboard" ||
                       command == "scaling";
    // Tested before any command is dispatched, so asking for help starts no work, whatever the
    // other arguments are.
    if (known && std::ranges::any_of(args, [](const std::string& word) {
            return word == "--help" || word == "-h";
        })) {
        std::cout << (command == "stress" ? stress_usage() : run_usage());
        return 0;
    }
    if (command == "history") {
        return run_history_command(args, std::cout, std::cerr);
    }
    if (command == "stress") {
        const ParsedStressOptions parsed = parse_stress_options(args);
        if (!parsed.options) {
            std::cerr << "quilvane-cli: stress: " << parsed.error << '\n' << stress_usage();
            return 2;
        }
        StressEnvironment env;
        // Called for each sample, so every call takes a fresh sensor reading and passes on its
        // clock and temperature.
        env.sensors = [] {
            const CpuSensorReading r = read_cpu_sensors();
            return StressSensorSample{r.clock_mhz, r.temperature_c};
        };
        return run_stress_command(*parsed.options, env, std::cout, std::cerr);
    }
    if (command == "scaling") {
        return run_scaling_command(args, std::cout, std::cerr);
    }
    if (command == "digests") {
        return run_digests_command(args, std::cout, std::cerr);
    }
    if (command == "sysinfo") {
        return run_sysinfo_command(args, std::cout, std::cerr);
    }
    if (command == "leaderboard") {
        return run_leaderboard_command(args, std::cout, std::cerr);
    }
    if (command == "help" || command == "--help") {
        std::cout << run_usage();
        return 0;
    }
    // Rejected before the options are parsed, so a mistyped command is reported as such and not
    // through its arguments.
    if (command != "run") {
        std::cerr << "quilvane-cli: unknown command '" << command << "'\n" << run_usage();
        return 2;
    }
    const ParsedRunOptions parsed = parse_run_options(args);
    if (!parsed.options) {
        std::cerr << "quilvane-cli: " << parsed.error << '\n' << run_usage();
        return 2;
    }
    RunEnvironment env;
    env.progress_on_terminal = stderr_is_terminal();
    // A custom run is spared the probe: run_benchmark_command neither records nor submits runs
    // whose shape differs from the reference.
    if (!parsed.options->custom()) {
        env.cpu_name = probe_system_info().cpu_name;
    }
    // A bad server or certificate file ends the command here with exit code 2. Without this check
    // make_run_submitter would report it only through its status, after a whole run. The parsed
    // endpoint is not kept, since the submitter parses the same options again.
    if (!parsed.options->server.empty() || !parsed.options->ca_file.empty()) {
        const ParsedEndpoint endpoint =
            parse_leaderboard_server(parsed.options->server, parsed.options->ca_file);
        if (!endpoint.endpoint) {
            std::cerr << "quilvane-cli: " << endpoint.error << '\n' << run_usage();
            return 2;
        }
    }
    // Without --submit the function stays empty, which record_run tests before it submits.
    if (parsed.options->submit) {
        env.submit = make_run_submitter(parsed.options->server, parsed.options->ca_file);
    }
    return run_benchmark_command(*parsed.options, env, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // Handled before run(), which would take "-h" for a command name because it has a single dash.
    if (!words.empty() && (words.front() == "--help" || words.front() == "-h")) {
        std::cout << quilvane::run_usage();
        return 0;
    }
    // Recognised only as the first word; later it is left to the command's own arguments.
    if (!words.empty() && words.front() == "--version") {
        std::cout << "quilvane-cli " << quilvane::program_version() << '\n';
        return 0;
    }
    return run(words);
}
