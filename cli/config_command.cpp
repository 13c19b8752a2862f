/*
 * Shows or changes the one lasting setting, whether finished runs are submitted. The arguments are
 * checked before the settings file is touched; then the settings are loaded, changed in memory and
 * saved if a value was given, and the resulting state is printed. A load error ends the command
 * before any save.
 */
#include "cli/config_command.h"

#include "cli/command_usage.h"
#include "cli/exit_codes.h"
#include "history/user_settings.h"

namespace quilvane {

std::string config_usage() {
    return command_usage("config");
}

const std::vector<OptionSpec>& config_option_specs() {
    return command_options("config");
}

int run_config_command(const std::vector<std::string>& args, const std::string& settings_path,
                       std::ostream& out, std::ostream& err) {
    if (!args.empty() && args.front() != "submit") {
        err << "quilvane-cli: config: unknown setting '" << args.front()
            << "' (the setting is: submit)\n"
            << config_usage();
        return kExitBadArguments;
    }
    // Past the first check the first word can only be `submit`, so this refuses a bare `submit`, a
    // third word and a value such as `ON`, as the comparison is exact.
    if (!args.empty() && (args.size() != 2 || (args[1] != "on" && args[1] != "off"))) {
        err << "quilvane-cli: config: submit needs on or off\n" << config_usage();
        return kExitBadArguments;
    }
    const LoadedSettings loaded = load_user_settings(settings_path);
    if (!loaded.error.empty()) {
        // Never overwritten: the user may want what is in it.
        err << "quilvane-cli: config: " << loaded.error
            << "; runs are not submitted until it is fixed or removed\n";
        return kExitFailure;
    }
    UserSettings settings = loaded.settings;
    if (!args.empty()) {
        settings.submit = args[1] == "on";
        std::string error;
        if (!save_user_settings(settings_path, settings, error)) {
            err << "quilvane-cli: config: " << error << '\n';
            return kExitFailure;
        }
    }
    // `on` is followed by three spaces and `off` by two, so the explanation starts in the same
    // column.
    out << "submit  " << (settings.submit ? "on" : "off")
        << (settings.submit ? "   finished runs go to the leaderboard\n"
                            : "  finished runs are not submitted\n")
        << "(kept in " << settings_path << ")\n";
    return kExitOk;
}

}  // namespace quilvane
