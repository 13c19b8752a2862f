// Submitting a finished run from quilvane-cli and waiting for the outcome.

#include <memory>

#include "cli/leaderboard_command.h"

namespace quilvane {

std::string submit_and_wait(LeaderboardClient& client, const std::string& cpu_name,
                            const std::string& type, std::int32_t score, std::int32_t threads,
                            const SubmittedLoad& load) {
    client.start_submit(cpu_name, type, score, threads, load);
    client.stop_all();  // returns when the worker, refresh included, has ended
    return client.copy_submit_status();
}

std::function<std::string(const HistoryEntry&)> make_run_submitter(const std::string& server,
                                                                   const std::string& ca_file) {
    const ParsedEndpoint parsed = parse_leaderboard_server(server, ca_file);
    if (!parsed.endpoint) {
        return [error = parsed.error](const HistoryEntry&) { return "Submit error: " + error; };
    }
    // std::function needs a copyable target; the copies share one client.
    auto client = std::make_shared<LeaderboardClient>(*parsed.endpoint);
    return [client](const HistoryEntry& entry) {
        return printable_text(submit_and_wait(*client, entry.cpu, entry.type, entry.score,
                                              entry.threads,
                                              {entry.other_load_percent, entry.busy}));
    };
}

}  // namespace quilvane
