#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "cli/run_options.h"
#include "cli/submit_outcome.h"
#include "engine/bench/bench_config.h"
#include "engine/bench/run_clocks.h"
#include "engine/bench/tile_digest.h"
#include "history/history_entry.h"
#include "history/history_store.h"
#include "sysinfo/power_policy.h"
#include "sysinfo/system_info.h"
#include "sysinfo/system_run_clocks.h"

namespace quilvane {

struct RunEnvironment {
    std::string cpu_name;               // written into recorded runs
    std::optional<SystemInfo> machine;  // described in --json, so a saved result names it
    std::string history_path;           // empty: where the history store's location rule puts it
    SubmitRun submit;                   // empty: no leaderboard
    bool progress_on_terminal = false;
    int terminal_columns = 80;  // the live progress line stays shorter
    // The image runs are checked against; a run of any other shape is custom.
    ReferenceDigests reference = benchmark_reference();
    bool inject_fault = false;  // flip one bit of the first run's image (tests)
    // What judges other programs' load and checks the timer (the machine's own by
    // default).
    RunClocks clocks = system_run_clocks();
    // Noted on every result line when it is not the performance one.
    PowerPolicy power_policy = read_power_policy();
    // The sysfs root of powercap energy counters to read; empty: this machine's meter.
    std::string energy_root;
};

// Where the command puts each finished run.
struct RunRecording {
    std::string cpu_name;             // written into recorded runs
    HistoryStore* history = nullptr;  // none: runs are not recorded
    SubmitRun submit;                 // empty: runs are not submitted
    bool print_status = true;         // the leaderboard's answer on `out` (not with --json); errors
                                      // always go to `err`
};

// Records a finished run in the history and submits it, as `recording` says; a run
// whose image was found wrong is neither. When the history cannot be saved, says so
// on `err` and returns false (the run stays in memory and in the output only).
// `energy_joules`: the package energy the run used, when known.
bool record_run(const BenchResult& result, const RunRecording& recording, std::ostream& out,
                std::ostream& err, std::optional<double> energy_joules = std::nullopt);

// "valid", "INVALID (N tiles differ)", "timer check failed" or "not validated": the
// end of a result line.
std::string validity_text(const BenchResult& result);

// Runs the benchmark as the options say and prints the results, those of the runs
// that finished before an interruption included (with --json marked "interrupted").
// A failed submission is said on `err` and does not change the exit code. Exit
// codes (cli/exit_codes.h): 0 done, 1 the image could not be written or a run could
// not be saved to the history (the results are printed all the same), 3 a run
// computed a wrong image or failed its timer check (it is neither recorded nor submitted; this
// outweighs 1), 130 interrupted (the image is not written, an existing file is left as it was).
int run_benchmark_command(const RunOptions& options, const RunEnvironment& env, std::ostream& out,
                          std::ostream& err);

}  // namespace quilvane
