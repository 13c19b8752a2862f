#pragma once

#include <functional>
#include <string>

#include "engine/bench/bench_config.h"
#include "history/history_entry.h"

namespace quilvane {

// What submitting one run came to, as quilvane-cli prints it.
struct SubmitOutcome {
    std::string status;      // final status text, e.g. "Submitted OK (single 1342)"
    std::string result_url;  // the accepted run's page; empty when the service named none
    std::string warning;     // a problem beside the submission itself; empty when none
};

// Hands a recorded run (its entry and the run it came from) to the leaderboard.
using SubmitRun = std::function<SubmitOutcome(const HistoryEntry&, const BenchResult&)>;

}  // namespace quilvane
