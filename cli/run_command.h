#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "cli/run_options.h"
#include "history/history_entry.h"

namespace quilvane {

// Hands a recorded run to the leaderboard and returns the final status text.
using SubmitRun = std::function<std::string(const HistoryEntry&)>;

struct RunEnvironment {
    std::string cpu_name;      // written into recorded runs
    std::string history_path;  // empty: history.json beside the executable
    SubmitRun submit;          // empty: no leaderboard
    bool progress_on_terminal = false;
};

// Runs the benchmark as the options say and prints the results. Exit codes: 0 done,
// 1 the image could not be written, 130 interrupted.
int run_benchmark_command(const RunOptions& options, const RunEnvironment& env, std::ostream& out,
                          std::ostream& err);

}  // namespace quilvane
