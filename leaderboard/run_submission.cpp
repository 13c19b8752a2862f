/*
 * Builds what a finished run posts to the leaderboard. submitting_machine gathers the machine's
 * side, including its stored identifier, and submission_for joins that with the history entry and
 * the benchmark result.
 */
#include "leaderboard/run_submission.h"

#include "history/machine_id.h"
#include "version/program_version.h"

namespace quilvane {

SubmittingMachine submitting_machine(const SystemInfo& info, const std::string& history_path,
                                     std::string& id_error) {
    MachineIdOutcome id = load_or_create_machine_id(machine_id_path(history_path));
    id_error = std::move(id.error);
    // The values fill the struct by position, so they must follow the member order of
    // SubmittingMachine; the two neighbouring processor counts share a type and would swap
    // unnoticed.
    return SubmittingMachine{std::move(id.id), info.logical_processors, info.physical_cores,
                             info.os_name, info.emulated};
}

// Mode and validity come from `result`, score, threads and time from `entry`, so both must
// describe the same run.
RunSubmission submission_for(const HistoryEntry& entry, const BenchResult& result,
                             const SubmittingMachine& machine) {
    SubmissionDetails details;
    details.score_version = entry.score_version;
    details.program_version = std::string(program_version());
    details.time_seconds = entry.time_seconds;
    // A run without a reference to check against is not claimed to be valid.
    details.valid = result.valid.value_or(false);
    details.machine_id = machine.machine_id;
    details.logical_processors = machine.logical_processors;
    details.physical_cores = machine.physical_cores;
    details.os_name = machine.os_name;
    details.other_load_percent = entry.other_load_percent;
    details.busy = entry.busy;
    details.emulated = machine.emulated;
    return RunSubmission{entry.cpu, result.type, entry.score, entry.threads, std::move(details)};
}

}  // namespace quilvane
