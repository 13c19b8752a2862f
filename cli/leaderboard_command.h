#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_reader.h"
#include "cli/submit_outcome.h"
#include "engine/bench/bench_mode.h"
#include "history/history_entry.h"
#include "leaderboard/leaderboard_client.h"
#include "leaderboard/leaderboard_endpoint.h"
#include "leaderboard/run_submission.h"

namespace quilvane {

struct ParsedEndpoint {
    std::optional<LeaderboardEndpoint> endpoint;
    std::string error;  // one line, when endpoint is empty
};

// The leaderboard named by --server HOST[:PORT] (an IPv6 address in brackets,
// the port 443 when left out) and --ca-file PEM. An empty `server` keeps the
// compiled-in host and port. A --ca-file that cannot be read is an error.
ParsedEndpoint parse_leaderboard_server(const std::string& server, const std::string& ca_file);

// Submits one run, waits for it to end (the refresh of its ranking included)
// and returns the final status text, e.g. "Submitted OK (single 1342)" or
// "Submit error: HTTP 503".
std::string submit_and_wait(LeaderboardClient& client, const std::string& cpu_name, BenchMode type,
                            std::int32_t score, std::int32_t threads);

// The machine a run is submitted from; sets its argument to the reason when
// the machine id cannot be had (the run is then sent without one).
using MachineSource = std::function<SubmittingMachine(std::string& id_error)>;

// This machine: described once, on first use, with the machine id kept beside
// the history's default location.
MachineSource this_machine();

// A submitter for `quilvane-cli run`: each call submits the run's whole record
// and returns its final status, made safe to print (see printable_text), and
// the page of the accepted result. A bad --server or --ca-file gives a
// submitter that returns "Submit error: " and the reason.
SubmitRun make_run_submitter(const std::string& server, const std::string& ca_file,
                             MachineSource machine = this_machine());

// Server text as data for a terminal: control characters are shown as \xNN
// escapes so that no answer can drive the terminal.
std::string printable_text(std::string_view text);

// `quilvane-cli leaderboard [--type single|multi] [--json] [--server HOST[:PORT]]
// [--ca-file PEM]`: fetches the rankings (both without --type) and prints them
// as the window's leaderboard panel shows them, marking this machine's
// processor. `args` are the words after "leaderboard". Exit codes: 0 done,
// 1 a fetch failed (its error on `err`), 2 a bad argument (one line and the
// usage on `err`).
int run_leaderboard_command(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err);

// The same, with this machine's processor name given.
int run_leaderboard_command(const std::vector<std::string>& args, const std::string& own_cpu_name,
                            std::ostream& out, std::ostream& err);

// The command's usage, from command_usages().
std::string leaderboard_usage();

// The options of `leaderboard`, with their help.
const std::vector<OptionSpec>& leaderboard_option_specs();

}  // namespace quilvane
