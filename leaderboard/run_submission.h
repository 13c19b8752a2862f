#pragma once

#include <cstdint>
#include <string>

#include "engine/bench/bench_config.h"
#include "history/history_entry.h"
#include "leaderboard/leaderboard_protocol.h"
#include "sysinfo/system_info.h"

namespace quilvane {

// What a submission says about the machine it comes from.
struct SubmittingMachine {
    std::string machine_id;  // empty when it could not be read or made
    std::int32_t logical_processors = 0;
    std::int32_t physical_cores = 0;
    std::string os_name;
    bool emulated = false;  // the program runs under another processor's emulation
};

// The machine described by `info`, with this installation's machine id from
// beside the history at `history_path` (made on first need). An id that cannot
// be had leaves machine_id empty and its reason in `id_error`.
SubmittingMachine submitting_machine(const SystemInfo& info, const std::string& history_path,
                                     std::string& id_error);

// A recorded run as the leaderboard receives it, the same from the window and
// the command line: the entry's processor, score and threads with the run's mode,
// and its record (score version, time, this program's version, whether the
// image was validated and matched).
RunSubmission submission_for(const HistoryEntry& entry, const BenchResult& result,
                             const SubmittingMachine& machine);

}  // namespace quilvane
