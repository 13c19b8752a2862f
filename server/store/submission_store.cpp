/*
 * Turns the store's queries and operator actions into work on a session that the concrete store
 * lends. Each method hands a lambda to the virtual read or write; in SqliteStore these choose the
 * connection, take its lock and apply the deadline. The lambda leaves its answer in a local
 * captured by reference, so an implementation must run it before returning. If read or write
 * throws, the caller gets the exception and no partial answer.
 */
#include "server/store/submission_store.h"

namespace quilvane {

std::vector<NetworkTotal> ISubmissionStore::totals(RankingType type, int score_version,
                                                   Deadline deadline) {
    std::vector<NetworkTotal> result;
    read(deadline, [&](ISqlSession& session, const SqlDialect&) {
        result = network_totals(session, type, score_version);
    });
    return result;
}

RankingNames ISubmissionStore::ranking_names(RankingType type, int score_version,
                                             Deadline deadline) {
    RankingNames result;
    read(deadline, [&](ISqlSession& session, const SqlDialect&) {
        // The qualifier is needed: inside the class the bare name finds this method, which hides
        // the free function and takes other arguments.
        result = quilvane::ranking_names(session, type, score_version);
    });
    return result;
}

std::optional<StoredResult> ISubmissionStore::result(std::int64_t id, Deadline deadline) {
    std::optional<StoredResult> found;
    read(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        found = find_result(session, dialect, id);
    });
    return found;
}

std::vector<StoredResult> ISubmissionStore::counted_results_of(const std::string& cpu,
                                                               Deadline deadline) {
    std::vector<StoredResult> results;
    read(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        results = quilvane::counted_results_of(session, dialect, cpu);
    });
    return results;
}

std::vector<StoredResult> ISubmissionStore::recent(std::size_t limit, Deadline deadline) {
    std::vector<StoredResult> results;
    read(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        results = recent_results(session, dialect, limit);
    });
    return results;
}

std::vector<StoredResult> ISubmissionStore::public_results(Deadline deadline) {
    std::vector<StoredResult> results;
    read(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        // SqliteStore holds its reader's lock until the whole list is built, so other reads wait;
        // public_results_after holds it for one page at a time.
        results = quilvane::public_results(session, dialect);
    });
    return results;
}

// Pass the last id received as the next after_id: with ids 3, 5 and 9 and a limit of 2, after_id 0
// gives 3 and 5, then after_id 5 gives 9.
std::vector<StoredResult> ISubmissionStore::public_results_after(std::int64_t after_id,
                                                                 std::size_t limit,
                                                                 Deadline deadline) {
    std::vector<StoredResult> results;
    read(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        results = quilvane::public_results_after(session, dialect, after_id, limit);
    });
    return results;
}

std::int64_t ISubmissionStore::hide(HideTarget target, const std::string& value, bool hidden,
                                    Deadline deadline) {
    std::int64_t changed = 0;
    // SqliteStore clears its cached processor facts before running this, so the next batch of
    // submissions reads them afresh.
    write(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        changed = set_hidden(session, dialect, target, value, hidden);
    });
    return changed;
}

std::int64_t ISubmissionStore::approve(const std::string& cpu, Deadline deadline) {
    std::int64_t changed = 0;
    write(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        // Set before the commit: if that fails, write throws and this count is never returned.
        changed = approve_name(session, dialect, cpu);
    });
    return changed;
}

std::int64_t ISubmissionStore::accept(std::int64_t id, Deadline deadline) {
    std::int64_t changed = 0;
    write(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        changed = accept_result(session, dialect, id);
    });
    return changed;
}

std::vector<std::string> ISubmissionStore::action_log(Deadline deadline) {
    std::vector<std::string> lines;
    read(deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
        // SqliteStore reads through a second connection, so an action still in its transaction is
        // not listed yet.
        lines = admin_log(session, dialect);
    });
    return lines;
}

}  // namespace quilvane
