/*
 * Prints the machine id, replacing it first when asked: the shorter overload supplies the default
 * history path, and the other derives the id file's path from it and turns the outcome into output
 * and an exit code.
 */
#include "cli/machine_id_command.h"

#include <string_view>

#include "cli/command_usage.h"
#include "history/history_location.h"
#include "history/machine_id.h"

namespace quilvane {
namespace {

std::string usage() {
    return command_usage("machine-id");
}

}  // namespace

int run_machine_id_command(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) {
    return run_machine_id_command(args, default_history_location().path, out, err);
}

int run_machine_id_command(const std::vector<std::string>& args, const std::string& history_path,
                           std::ostream& out, std::ostream& err) {
    bool reset = false;
    // The words are all read before the id file is touched, so "--reset --help" or "--reset x"
    // leaves the id as it was.
    for (const std::string& arg : args) {
        if (arg == "--reset") {
            reset = true;
        } else if (arg == "--help" || arg == "-h") {
            out << usage();
            return 0;
        } else {
            err << "quilvane-cli machine-id: unknown argument '" << arg << "'\n" << usage();
            return 2;
        }
    }
    const std::string path = machine_id_path(history_path);
    const MachineIdOutcome id = reset ? reset_machine_id(path) : load_or_create_machine_id(path);
    // An empty id is how both calls report failure.
    if (id.id.empty()) {
        err << "quilvane-cli machine-id: " << id.error << '\n';
        return 1;
    }
    out << id.id << '\n';
    return 0;
}

}  // namespace quilvane
