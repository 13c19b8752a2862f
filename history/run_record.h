#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/bench/bench_config.h"
#include "engine/bench/run_checks.h"  // run_counts: which runs are kept
#include "history/history_entry.h"
#include "history/history_store.h"

namespace quilvane {

// What happens after a run, the same for the window and the command line: the
// finished run becomes a history entry, is appended (and saved at once) and is
// handed to the leaderboard.

// The history entry of a finished run on the processor `cpu`. The image size and
// sample count keep the entry's defaults: a recorded run is always the benchmark's.
HistoryEntry history_entry_for(const BenchResult& result, const std::string& cpu);

// Where a finished run goes; each may be absent.
struct RunDestinations {
    HistoryStore* history = nullptr;
    // Given the entry and the run it came from (its validation, for the leaderboard).
    std::function<void(const HistoryEntry&, const BenchResult&)> submit;
    // Called when the history file could not be written, before the submission.
    std::function<void(const HistoryStore&)> lost_save;
};

enum class RunRecordOutcome {
    not_counted,  // a wrong image: neither kept nor submitted
    recorded,     // appended and saved (when there is a history) and submitted
    not_saved,    // submitted, and kept in memory only: the history file could not be written
};

// Appends the run to the history, then submits it, whether or not the save worked:
// the leaderboard result does not depend on the local file. `energy_joules`: the
// package energy the run used, when known.
RunRecordOutcome record_finished_run(const BenchResult& result, const std::string& cpu,
                                     const RunDestinations& to,
                                     std::optional<double> energy_joules = std::nullopt);

// Sets the entry's energy figures from the joules its run used: the average power
// over its time and the score per watt, each only when it can be computed. Unknown
// energy leaves all three absent, never 0.
void set_run_energy(HistoryEntry& entry, std::optional<double> energy_joules);

// Appends one point of a scaling run to the history (saved at once) as type
// "scaling"; a point whose image or timer failed its check is not kept.
RunRecordOutcome record_scaling_point(const BenchResult& result, const std::string& cpu,
                                      HistoryStore& history);

}  // namespace quilvane
