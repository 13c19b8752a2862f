#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/results/robust_ranking.h"
#include "server/results/submission.h"
#include "server/store/processor_facts.h"
#include "server/store/sql_session.h"

namespace quilvane {

// The schema version this program writes. 1 is the first release's (submissions with four
// fields and running totals); 2 adds the result record, networks, flags and approvals; 3 keeps
// processor names by key and the operator's hides as rules; 4 indexes what the public pages
// read of a processor's results.
inline constexpr int kSchemaVersion = 4;

// "YYYY-MM-DDTHH:MM:SSZ", the form both databases compare created_at with.
std::string utc_text(std::chrono::system_clock::time_point time);

// Where the two databases' SQL differs.
struct SqlDialect {
    const char* real_type;        // a double-precision column
    const char* serial_key;       // an integer key numbered by the database
    const char* created_at_text;  // created_at as "YYYY-MM-DDTHH:MM:SSZ" in UTC
    const char* bump_revision;    // tells other processes the data changed; may be null
    const char* last_id;          // the id of the row just inserted; null: use RETURNING
};

// One stored result with what the service noted about it.
struct StoredResult {
    std::int64_t id = 0;
    std::string created_at;
    std::string network;
    bool hidden = false;
    bool outlier = false;   // set aside until the operator accepts it
    bool new_name = false;  // the first result of its processor name
    Submission submission;
};

// The outcome of storing one result: its id, or the reason it was refused.
struct AddOutcome {
    std::int64_t id = 0;
    std::string refusal;
    bool outlier = false;
};

enum class HideTarget { submission, processor, machine, network };

// Brings any earlier schema to kSchemaVersion; run inside the caller's transaction.
void migrate_schema(ISqlSession& session, const SqlDialect& dialect);

// Checks the result against the policy (new names per network, outliers) and stores it;
// run inside the caller's transaction. day_ago is 24 hours before now as UTC text. The checks
// read the processor's facts from facts (reading from the session what they do not hold yet),
// which learn what this result adds.
AddOutcome add_result(ISqlSession& session, const SqlDialect& dialect, ProcessorFacts& facts,
                      const Submission& submission, const std::string& network,
                      const SubmitPolicy& policy, const std::string& day_ago);

std::vector<NetworkTotal> network_totals(ISqlSession& session, RankingType type, int score_version);
// The spellings and approvals of the processors in one ranking.
RankingNames ranking_names(ISqlSession& session, RankingType type, int score_version);

std::optional<StoredResult> find_result(ISqlSession& session, const SqlDialect& dialect,
                                        std::int64_t id);
// Visible results that count for cpu or any name of its key (not hidden, not set aside, not
// busy).
std::vector<StoredResult> counted_results_of(ISqlSession& session, const SqlDialect& dialect,
                                             const std::string& cpu);
// The newest results, hidden ones included, newest first.
std::vector<StoredResult> recent_results(ISqlSession& session, const SqlDialect& dialect,
                                         std::size_t limit);
// Every result the public may see (not hidden, not set aside), oldest first.
std::vector<StoredResult> public_results(ISqlSession& session, const SqlDialect& dialect);
// The same after the id after_id, at most limit of them.
std::vector<StoredResult> public_results_after(ISqlSession& session, const SqlDialect& dialect,
                                               std::int64_t after_id, std::size_t limit);

// Operator actions; each returns how many results or names it changed and logs itself. A hide
// of a processor (by key), machine or network is also a rule for results that come later,
// until it is restored.
std::int64_t set_hidden(ISqlSession& session, const SqlDialect& dialect, HideTarget target,
                        const std::string& value, bool hidden);
std::int64_t approve_name(ISqlSession& session, const SqlDialect& dialect, const std::string& cpu);
std::int64_t accept_result(ISqlSession& session, const SqlDialect& dialect, std::int64_t id);

// The operator's log, oldest first: "time  action".
std::vector<std::string> admin_log(ISqlSession& session, const SqlDialect& dialect);

}  // namespace quilvane
