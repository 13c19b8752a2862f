/*
 * Answers from memory what the checks of a new result ask about its processor, and goes to the
 * session for a fact not held yet. The reading methods fill the cache on a miss. The methods that
 * report a write change a fact already held and otherwise do nothing, since a later read finds the
 * write in the session. A write must therefore reach the session before it is reported here.
 */
#include "server/store/processor_facts.h"

namespace quilvane {

ProcessorFacts::Name ProcessorFacts::name(ISqlSession& session, const std::string& cpu) {
    Processor& processor = processors_[cpu];
    // A miss is remembered too: a name found in neither table is kept as {false, false} and not
    // queried again.
    if (!processor.name) {
        // One statement for both, as a fresh set of facts reads it for every result.
        const SqlRow row = session
                               .query(
                                   "SELECT (SELECT COUNT(*) FROM approved_keys WHERE cpu_key = "
                                   "$1), (SELECT COUNT(*) FROM processor_keys WHERE cpu_key = $1)",
                                   {cpu})
                               .at(0);
        const bool approved = cell_integer(row, 0) > 0;
        // Approval implies known, even without a row in processor_keys: counts of 1 and 0 give
        // {true, true}, counts of 0 and 1 give {true, false}.
        processor.name = Name{approved || cell_integer(row, 1) > 0, approved};
    }
    return *processor.name;
}

const std::optional<ProcessorFigure>& ProcessorFacts::figure(ISqlSession& session, RankingType type,
                                                             int score_version,
                                                             const std::string& cpu,
                                                             const SubmitPolicy& policy) {
    // The entry is made even if no rows come back, so a processor without totals is queried once.
    // Callers hold the returned reference across further calls for other rankings; that works
    // because map nodes stay in place when others are added, until clear removes them.
    auto [entry, absent] = processors_[cpu].rankings.try_emplace({type, score_version});
    Totals& totals = entry->second;
    if (absent) {
        for (const SqlRow& row :
             session.query("SELECT network, total_score, runs FROM network_totals "
                           "WHERE type = $1 AND score_version = $2 AND cpu = $3",
                           {std::string(ranking_type_text(type)),
                            static_cast<std::int64_t>(score_version), cpu})) {
            totals.position.emplace(cell_text(row, 0), totals.networks.size());
            totals.networks.push_back(
                {cpu, cell_text(row, 0), cell_integer(row, 1), cell_integer(row, 2)});
        }
    }
    // The kept figure is not keyed by policy: until the totals change, it answers for the policy
    // it was computed with.
    if (!totals.figure_current) {
        std::vector<const NetworkTotal*> counted;
        counted.reserve(totals.networks.size());
        for (const NetworkTotal& network : totals.networks) {
            if (network.runs > 0) {
                counted.push_back(&network);
            }
        }
        // With no network left to count the figure is nullopt, so processor_figure is not called
        // with an empty list.
        totals.figure =
            counted.empty() ? std::nullopt : std::optional(processor_figure(cpu, counted, policy));
        totals.figure_current = true;
    }
    return totals.figure;
}

bool ProcessorFacts::hidden_by_rule(ISqlSession& session, const std::string& cpu,
                                    const std::string& machine_id, const std::string& network) {
    if (!hide_rules_) {
        hide_rules_.emplace();
        for (const SqlRow& row : session.query("SELECT target, value FROM hide_rules")) {
            hide_rules_->insert(cell_text(row, 0) + " " + cell_text(row, 1));
        }
    }
    if (hide_rules_->empty()) {
        return false;
    }
    // Target words hold no space, so the first space ends the target and a value cannot be taken
    // for one of another kind. An empty machine_id means the result named none, and matches no
    // machine rule.
    return hide_rules_->contains("processor " + cpu) ||
           hide_rules_->contains("network " + network) ||
           (!machine_id.empty() && hide_rules_->contains("machine " + machine_id));
}

void ProcessorFacts::name_approved(const std::string& cpu) {
    if (auto processor = processors_.find(cpu);
        processor != processors_.end() && processor->second.name) {
        processor->second.name->approved = true;
    }
}

void ProcessorFacts::set_name(const std::string& cpu, Name name) {
    processors_[cpu].name = name;
}

void ProcessorFacts::set_totals(RankingType type, int score_version, const std::string& cpu,
                                std::vector<NetworkTotal> networks) {
    Totals& totals = processors_[cpu].rankings[{type, score_version}];
    // Starting from empty totals drops the old figure and the old positions; emplace below would
    // otherwise keep a stale index for a network already listed.
    totals = Totals{};
    totals.networks = std::move(networks);
    for (std::size_t i = 0; i < totals.networks.size(); ++i) {
        totals.position.emplace(totals.networks[i].network, i);
    }
}

void ProcessorFacts::name_added(const std::string& cpu) {
    // A name not read yet is read from the session when asked, the new row included.
    if (auto processor = processors_.find(cpu);
        processor != processors_.end() && processor->second.name) {
        processor->second.name->known = true;
    }
}

void ProcessorFacts::result_counted(RankingType type, int score_version, const std::string& cpu,
                                    const std::string& network, std::int64_t score) {
    // Totals not read yet are read from the session when asked, this result included.
    const auto processor = processors_.find(cpu);
    // No entry is created here: an empty one would look like totals already read, and figure would
    // skip its query. If the totals were first read between the table's update and this call, the
    // result would be counted twice.
    if (processor == processors_.end()) {
        return;
    }
    const auto ranking = processor->second.rankings.find({type, score_version});
    if (ranking == processor->second.rankings.end()) {
        return;
    }
    Totals& totals = ranking->second;
    // The size before the append is the index the new network gets: with two networks held, a
    // third is given position 2 and then pushed there.
    const auto [position, added] = totals.position.try_emplace(network, totals.networks.size());
    if (added) {
        totals.networks.push_back({cpu, network, 0, 0});
    }
    NetworkTotal& total = totals.networks[position->second];
    total.total_score += score;
    total.runs += 1;
    // The figure is computed again when next asked for, so several results in a row cost one
    // computation.
    totals.figure_current = false;
}

}  // namespace quilvane
