#pragma once

// What `quilvane-cli run` shows of its runs: each run's line as it finishes, and at
// the end the JSON document or the summary of repeated runs.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/run_command.h"
#include "cli/run_options.h"
#include "engine/bench/bench_config.h"
#include "engine/bench/stable_runs.h"
#include "sysinfo/package_energy.h"

namespace quilvane {

// A completed run with the processors' average load while it ran: unknown for a
// run too short for one sample (under half a second).
struct FinishedRun {
    BenchResult result;
    std::optional<float> cpu_average;
    EnergyFigure energy;
};

// What the runs of one invocation came to.
struct RunsOutcome {
    std::vector<std::int32_t> thread_counts;  // as planned, in order
    std::vector<FinishedRun> runs;            // the completed ones
    bool cancelled = false;
    bool any_invalid = false;
    bool history_lost = false;
    // With --runs auto: why each mode stopped repeating.
    std::vector<std::pair<BenchMode, StopReason>> stopped;
};

// One finished run's line: type, threads, time, score, load, validity and notes.
std::string result_line(const FinishedRun& r, const std::string& power_note, bool emulated);

// Said before the runs of a custom shape.
std::string custom_notice(const BenchConfig& shape);

// The JSON document, or with several runs per type the summary lines (each run's
// line was printed as it finished).
void report_runs(const RunOptions& options, const RunEnvironment& env, bool custom,
                 const RunsOutcome& outcome, std::ostream& out);

}  // namespace quilvane
