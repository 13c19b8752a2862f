#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/results/robust_ranking.h"
#include "server/results/submission.h"
#include "server/store/sql_session.h"

namespace quilvane {

// What the checks of a new result read about its processor: whether its name is known or
// approved, and its established figure in the result's ranking. Each fact is read from the
// session on first use and then kept, updated by the results added after it, so that a writer
// that alone writes its database reads each fact once. Whoever keeps one clears it when the
// database may have changed another way (an operator's action, another process's commit, a
// transaction rolled back); a fresh one reads every fact, as a shared database needs.
// Not thread-safe: the writer's lock guards it.
class ProcessorFacts {
  public:
    struct Name {
        bool known = false;     // some result brought it before, or the operator approved it
        bool approved = false;  // the operator approved it
    };

    // cpu is a processor name's key (processor_name_key) here and below.
    Name name(ISqlSession& session, const std::string& cpu);
    // The figure of cpu's counted results in one ranking, networks grouped as policy says;
    // nullopt while none count.
    const std::optional<ProcessorFigure>& figure(ISqlSession& session, RankingType type,
                                                 int score_version, const std::string& cpu,
                                                 const SubmitPolicy& policy);
    // Whether one of the operator's hides applies to a new result of cpu, from machine_id
    // (may be empty) on network.
    bool hidden_by_rule(ISqlSession& session, const std::string& cpu, const std::string& machine_id,
                        const std::string& network);

    // What add_result wrote in the session's transaction: a new name, an approval, a result
    // that counts.
    void name_added(const std::string& cpu);
    void name_approved(const std::string& cpu);
    void result_counted(RankingType type, int score_version, const std::string& cpu,
                        const std::string& network, std::int64_t score);

    // Facts the caller read in bulk, several processors in one statement, in place of one
    // statement per processor on first use. networks are cpu's totals in that ranking.
    void set_name(const std::string& cpu, Name name);
    void set_totals(RankingType type, int score_version, const std::string& cpu,
                    std::vector<NetworkTotal> networks);

    void clear() {
        processors_.clear();
        hide_rules_.reset();
    }

  private:
    // One processor's counted totals in one ranking, one per network, and its figure as long
    // as they have not changed.
    struct Totals {
        std::vector<NetworkTotal> networks;
        std::unordered_map<std::string, std::size_t> position;  // of a network in networks
        std::optional<ProcessorFigure> figure;
        bool figure_current = false;
    };
    struct Processor {
        std::optional<Name> name;
        std::map<std::pair<RankingType, int>, Totals> rankings;
    };

    std::unordered_map<std::string, Processor> processors_;
    // The operator's hides, "target value" (target processor, machine or network).
    std::optional<std::set<std::string>> hide_rules_;
};

}  // namespace quilvane
