// Submitting a finished run from quilvane-cli and waiting for the outcome.

#include <memory>
#include <optional>

#include "cli/leaderboard_command.h"
#include "history/history_location.h"
#include "sysinfo/system_info.h"

namespace quilvane {

std::string submit_and_wait(LeaderboardClient& client, const std::string& cpu_name, BenchMode type,
                            std::int32_t score, std::int32_t threads) {
    client.start_submit(cpu_name, type, score, threads);
    client.stop_all();  // returns when the worker, refresh included, has ended
    return client.copy_submit_status();
}

MachineSource this_machine() {
    // Probed at the first submission, not at start: a run that submits nothing
    // pays nothing for it.
    auto info = std::make_shared<std::optional<SystemInfo>>();
    return [info](std::string& id_error) {
        if (!*info) {
            *info = probe_system_info();
        }
        return submitting_machine(**info, default_history_location().path, id_error);
    };
}

SubmitRun make_run_submitter(const std::string& server, const std::string& ca_file,
                             MachineSource machine) {
    const ParsedEndpoint parsed = parse_leaderboard_server(server, ca_file);
    if (!parsed.endpoint) {
        return [error = parsed.error](const HistoryEntry&, const BenchResult&) {
            return SubmitOutcome{"Submit error: " + error, {}, {}};
        };
    }
    // std::function needs a copyable target; the copies share one client.
    auto client = std::make_shared<LeaderboardClient>(*parsed.endpoint);
    return [client, machine = std::move(machine)](const HistoryEntry& entry,
                                                  const BenchResult& result) {
        SubmitOutcome outcome;
        const SubmittingMachine from = machine(outcome.warning);
        client->start_submit(submission_for(entry, result, from));
        client->stop_all();  // returns when the worker, refresh included, has ended
        outcome.status = printable_text(client->copy_submit_status());
        outcome.result_url = printable_text(client->copy_result_url());
        return outcome;
    };
}

}  // namespace quilvane
