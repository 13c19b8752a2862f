/*
 * Runs an operator's commands against the submission store: listing, hiding, approving, accepting,
 * exporting and printing the action log. run_admin takes off a leading --db with its value, opens
 * the store and hands the rest to run_admin_command. That checks the arguments and then walks a
 * chain of branches, where the first one matching both the command word and its argument count
 * does the work and returns. Results go to `out`, complaints to `err`. A StoreError thrown on the
 * way is caught in run_admin and becomes an exit code.
 */
#include "server/admin_command.h"

#include <charconv>
#include <chrono>
#include <iomanip>
#include <optional>
#include <ostream>

#include "contract/cpu_name.h"
#include "server/api/network_key.h"
#include "server/api/result_export.h"
#include "server/api/result_views.h"
#include "server/results/name_characters.h"
#include "server/results/text_checks.h"

namespace quilvane {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kDefaultListed = 50;
// The longest an operator's command waits for the database: time enough for a busy one, and a
// stalled one is reported instead of waited for.
constexpr auto kCommandTime = std::chrono::minutes(1);

// Accepts the text only if the whole of it is a decimal number of at least 1. "12" gives 12; "12x"
// stops before the end, "0" and "-3" fall below 1, and a number too large for 64 bits sets ec, so
// all of these give nullopt. A leading plus sign is refused too, since from_chars does not take
// one.
std::optional<std::int64_t> parse_positive(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

// The words are matched exactly, case included; anything else gives nullopt, which the caller
// turns into a usage error.
std::optional<HideTarget> parse_target(const std::string& text) {
    if (text == "submission") {
        return HideTarget::submission;
    }
    if (text == "processor") {
        return HideTarget::processor;
    }
    if (text == "machine") {
        return HideTarget::machine;
    }
    if (text == "network") {
        return HideTarget::network;
    }
    return std::nullopt;
}

// Joins the marks that apply with commas, in a fixed order: a hidden result from a busy machine
// gives "hidden,busy". With no marks the result is "-", so that the last column of the listing is
// never blank.
std::string flags_of(const StoredResult& result) {
    std::string flags;
    const auto add = [&flags](const char* flag) {
        // The comma goes in front of each flag but the first, so there is no trailing one to
        // remove.
        flags += flags.empty() ? "" : ",";
        flags += flag;
    };
    if (result.hidden) {
        add("hidden");
    }
    if (result.outlier) {
        add("set-aside");
    }
    if (result.new_name) {
        add("new-name");
    }
    if (result.submission.busy) {
        add("busy");
    }
    if (result.submission.score_version == kUnversioned) {
        add("unversioned");
    }
    return flags.empty() ? "-" : flags;
}

// Writes a header and one tab-separated line per result, in the order the store returns them. A
// submission without a machine id shows "-", which keeps the columns aligned for tools that split
// on tabs.
void list_recent(ISubmissionStore& store, std::size_t limit, std::ostream& out, Deadline deadline) {
    out << "id\ttime\tnetwork\tmachine\tprocessor\ttype\tscore\tflags\n";
    for (const StoredResult& result : store.recent(limit, deadline)) {
        out << result.id << '\t' << result.created_at << '\t' << result.network << '\t'
            << result.submission.machine_id.value_or("-") << '\t' << result.submission.cpu_name
            << '\t' << ranking_type_text(result.submission.type) << '\t' << result.submission.score
            << '\t' << flags_of(result) << '\n';
    }
}

// The names held for review in each ranking, as the service with the default settings holds
// them: unapproved names whose figure would place them among the first places of a grown
// ranking.
void list_queue(ISubmissionStore& store, std::ostream& out, Deadline deadline) {
    const SubmitPolicy policy;
    out << "ranking\tprocessor\tscore\truns\n";
    // Counts down from the newest score version to kUnversioned inclusive, so the current rankings
    // come first and the results without a version last. The one deadline covers the store calls
    // of all the rounds together, not each round afresh.
    for (int version = kNewestScoreVersion; version >= kUnversioned; --version) {
        // The label is "v" and the number, such as "v3", except for kUnversioned, which is spelled
        // out instead of shown as a number.
        std::string label = "unversioned";
        if (version != kUnversioned) {
            label = "v";
            label += std::to_string(version);
        }
        for (const RankingType type : {RankingType::single, RankingType::multi}) {
            // split_ranking sorts the totals into those ranked and those held back, using the
            // known names and the policy; the listing reads just the held part.
            const RankingSplit split = split_ranking(store.totals(type, version, deadline),
                                                     store.ranking_names(type, version, deadline),
                                                     policy, kMaxRankingRows);
            for (const RankingRow& row : split.held) {
                out << ranking_type_text(type) << " " << label << '\t' << row.cpu << '\t'
                    << row.avg_score << '\t' << row.runs << '\n';
            }
        }
    }
}

// Prints the message and the whole usage text, and returns the exit code, so that a caller can
// report and leave in a single return statement.
int usage_error(std::ostream& err, const std::string& message) {
    err << "quilvane-leaderboard admin: " << message << "\n" << admin_usage_text();
    return kExitUsage;
}

}  // namespace

std::string admin_usage_text() {
    return "usage: quilvane-leaderboard admin [--db PATH | --db postgresql://...] COMMAND\n"
           "\n"
           "  list [N]                        the N newest submissions (default 50): id, time,\n"
           "                                  network, machine, processor, type, score, flags\n"
           "  hide submission ID              keep one submission out of every ranking and page\n"
           "  hide processor NAME             every submission of a processor name\n"
           "  hide machine MACHINE_ID         every submission of one installation\n"
           "  hide network ADDRESS|NETWORK    everything one network (IPv4 /24, IPv6 /64) sent\n"
           "                                  hides of a processor, machine or network also\n"
           "                                  hide what comes later, until restore\n"
           "  restore submission|processor|machine|network VALUE\n"
           "                                  undo a hide\n"
           "  queue                           names held for review: not approved, and their\n"
           "                                  figure would place them in a ranking's top 10\n"
           "  approve NAME                    rank a processor name (and its look-alikes) without\n"
           "                                  waiting for confirmation or review, shown as NAME\n"
           "  accept ID                       count a submission that was set aside as far from\n"
           "                                  its processor's figure\n"
           "  export json|csv                 every public result on standard output, without\n"
           "                                  addresses, machine ids as their keyed hash\n"
           "  log                             the operator actions taken so far\n";
}

int run_admin_command(ISubmissionStore& store, std::span<const std::string> arguments,
                      std::ostream& out, std::ostream& err) {
    // arguments[0] is read further down, so an empty list has to be turned away first.
    if (arguments.empty()) {
        return usage_error(err, "a command is required");
    }
    // Arguments end up in the log and in the operator's terminal: no escape sequences.
    for (const std::string& argument : arguments) {
        // The message does not quote the offending argument, because that would send its control
        // characters to the terminal. Later messages may quote arguments freely since they have
        // passed this check.
        if (!is_valid_utf8(argument) || has_control_character(argument)) {
            return usage_error(err, "arguments must be UTF-8 text without control characters");
        }
    }
    const std::string& command = arguments[0];
    const auto rest = arguments.subspan(1);
    // Fixed once for the whole command, so several store calls in a row share the same minute. The
    // export sets its own deadline instead.
    const Deadline deadline = deadline_in(kCommandTime);
    // The argument count is part of the condition here and in the branches below. A known command
    // with the wrong number of arguments therefore matches none of them and ends at the usage
    // error at the bottom.
    if (command == "list" && rest.size() <= 1) {
        std::size_t limit = kDefaultListed;
        if (!rest.empty()) {
            const auto count = parse_positive(rest[0]);
            if (!count) {
                return usage_error(err, "list takes a positive number, not " + rest[0]);
            }
            limit = static_cast<std::size_t>(*count);
        }
        list_recent(store, limit, out, deadline);
        return 0;
    }
    if ((command == "hide" || command == "restore") && rest.size() == 2) {
        const auto target = parse_target(rest[0]);
        if (!target) {
            return usage_error(err, command +
                                        " needs submission, processor, machine or network, "
                                        "not " +
                                        rest[0]);
        }
        // A copy, because network and processor values are rewritten to their normal form before
        // they reach the store and the confirmation line.
        std::string value = rest[1];
        // The number is parsed just to check it; the store is handed the text, as for the other
        // targets.
        if (*target == HideTarget::submission && !parse_positive(value)) {
            return usage_error(err, "a submission is named by its id, not " + value);
        }
        if (*target == HideTarget::network) {
            const auto network = hide_network_of(value);
            if (!network) {
                return usage_error(err,
                                   "a network is an IPv4 /24, an IPv6 /64 or one address, "
                                   "not " +
                                       value);
            }
            // From here on the value is the network that hide_network_of returned, so the store
            // and the confirmation both name that network rather than the address typed.
            value = *network;
        }
        if (*target == HideTarget::processor) {
            // The same normalization as in approve, so that a name typed with different spacing
            // leads to the same stored value in both commands.
            value = normalized_cpu_name(with_spaces_as_blanks(value));
        }
        // Hide and restore share one path and differ in this flag alone, so a value is normalized
        // alike both ways and a restore finds what the hide recorded.
        const bool hidden = command == "hide";
        const std::int64_t changed = store.hide(*target, value, hidden, deadline);
        out << (hidden ? "hidden: " : "restored: ") << changed << " submission(s) of " << rest[0]
            << " " << value;
        // A submission is a single existing record, so nothing later can fall under it; the other
        // targets go on applying to new arrivals.
        if (*target != HideTarget::submission) {
            out << (hidden ? "; later ones are hidden too until restore"
                           : "; later ones count again");
        }
        out << "\n";
        if (*target == HideTarget::machine && hidden) {
            out << "note: a machine id is sent by the client and anyone who learns it can send it "
                   "too; this also hid results others sent under it. Hide by network to act on "
                   "one sender.\n";
        }
        return 0;
    }
    if (command == "approve" && rest.size() == 1) {
        const std::string spelling = normalized_cpu_name(with_spaces_as_blanks(rest[0]));
        // Checked after normalization, because a name made of blanks can become empty there.
        if (spelling.empty()) {
            return usage_error(err, "approve needs a processor name");
        }
        // A count of zero means the store changed nothing, which is reported as already approved
        // and still exits with 0, so repeating the command does no harm.
        const bool added = store.approve(spelling, deadline) > 0;
        out << (added ? "approved: " : "already approved: ") << spelling << "\n";
        return 0;
    }
    if (command == "queue" && rest.empty()) {
        list_queue(store, out, deadline);
        return 0;
    }
    if (command == "accept" && rest.size() == 1) {
        const auto id = parse_positive(rest[0]);
        if (!id) {
            return usage_error(err, "accept takes a submission id, not " + rest[0]);
        }
        // Zero changed rows is not treated as an error: the operator is told the submission was
        // not set aside, and the exit code stays 0.
        const bool changed = store.accept(*id, deadline) > 0;
        out << (changed ? "accepted: submission " : "not set aside: submission ") << *id << "\n";
        return 0;
    }
    if (command == "export" && rest.size() == 1 && (rest[0] == "json" || rest[0] == "csv")) {
        // An export gets kExportDeadline, counted from this moment, in place of the deadline
        // shared by the other commands.
        write_export(store, rest[0] == "csv" ? ExportFormat::csv : ExportFormat::json, out,
                     deadline_in(kExportDeadline));
        // Ends the JSON output with a line break for the terminal; the CSV output is left as
        // write_export wrote it.
        if (rest[0] == "json") {
            out << "\n";
        }
        return 0;
    }
    if (command == "log" && rest.empty()) {
        for (const std::string& line : store.action_log(deadline)) {
            out << line << "\n";
        }
        return 0;
    }
    // Reached by unknown words and by known commands whose argument count or form fitted no branch
    // above.
    return usage_error(err, "unknown command or wrong arguments: " + command);
}

int run_admin(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    // A relative path, so without --db the database is looked for in the current directory.
    std::string database = "leaderboard.db";
    // Answered before a store is opened, so help works without a database. It is recognized only
    // as the first argument.
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        out << admin_usage_text();
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "--db") {
        if (arguments.size() < 2 || arguments[1].empty()) {
            return usage_error(err, "--db needs a value");
        }
        database = arguments[1];
        // Drops the option and its value, so that the command word is again at index 0, where
        // run_admin_command expects it.
        arguments = arguments.subspan(2);
    }
    try {
        // The store is opened before the command is looked at, so a database that cannot be opened
        // is reported ahead of a mistyped command.
        const auto store = open_submission_store(database);
        return run_admin_command(*store, arguments, out, err);
    } catch (const StoreError& error) {
        err << "quilvane-leaderboard admin: " << error.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace quilvane
