/*
 * Lists, exports or deletes stored benchmark runs. The public overloads lead to the one taking a
 * HistoryLocation, which handles help first, then `delete`, then the options, and loads a store
 * for that call. Listing and deleting both stop when the store reports an unreadable file. The
 * number a user sees is the entry's index plus one in the table, in the CSV and in `delete`, so
 * the three must change together.
 */
#include "cli/history_command.h"
#include "cli/command_usage.h"
#include "cli/exit_codes.h"
#include "history/history_notice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "contract/csv_field.h"
#include "history/history_format.h"
#include "history/history_location.h"
#include "history/history_store.h"

namespace quilvane {
namespace {

std::string usage() {
    return command_usage("history");
}

// One row as the history panel shows it: number, type, score, time, date, and
// the score version of a run whose score does not compare with a new one.
void print_row(std::size_t index, const HistoryEntry& entry, std::ostream& out) {
    char line[160] = {};
    // Keeps at most ten characters, enough for YYYY-MM-DD; substr from 0 also accepts a shorter or
    // empty date.
    const std::string date = entry.date.substr(0, 10);
    std::snprintf(line, sizeof line, "%4zu  %-4s  %7d  %8.1fs  %s", index + 1,
                  short_name(entry.type), entry.score, entry.time_seconds, date.c_str());
    out << line;
    if (entry.busy) {
        out << "  busy";
    }
    if (!is_current_version(entry)) {
        out << "  (score version " << entry.score_version << ", not compared)";
    }
    out << '\n';
}

// The command line's best of a type: like the store's, but a run measured while
// other programs took the processor does not stand as this machine's best.
std::int32_t best_quiet_score(const std::vector<HistoryEntry>& entries, EntryType type) {
    // Starting at 0 means a type without a counted run is shown with a best of 0.
    std::int32_t best = 0;
    for (const HistoryEntry& e : entries) {
        if (e.type == type && is_current_version(e) && !e.busy) {
            best = std::max(best, e.score);
        }
    }
    return best;
}

void print_table(const HistoryStore& store, std::ostream& out) {
    out << "RESULTS HISTORY (" << store.path() << ")\n";
    if (store.entries().empty()) {
        out << "No results yet\n";
        return;
    }
    out << "   #  Type    Score       Time  Date\n";
    // Walks backwards but keeps the stored numbering: with three entries i is 2, 1, 0 and the rows
    // read 3, 2, 1. Testing before decrementing lets the unsigned index end the loop at 0 without
    // being used after it wraps.
    for (std::size_t i = store.entries().size(); i-- > 0;) {
        print_row(i, store.entries()[i], out);
    }
    // The two benchmark types always, scaling points when the file holds some.
    const bool has_scaling = std::ranges::any_of(
        store.entries(), [](const HistoryEntry& e) { return e.type == EntryType::scaling; });
    out << '\n';
    for (const EntryType type : {EntryType::single, EntryType::multi, EntryType::scaling}) {
        if (type != EntryType::scaling || has_scaling) {
            out << "Best " << to_text(type) << ": " << best_quiet_score(store.entries(), type)
                << '\n';
        }
    }
    if (std::ranges::any_of(store.entries(), &HistoryEntry::busy)) {
        out << "Runs marked busy (other programs used the processor) do not count as best.\n";
    }
}

// Accepts a whole positive decimal number only. from_chars takes no leading space or plus sign and
// reports values beyond 32 bits through ec, while the end check refuses `3x`. Zero is refused
// because numbering starts at 1.
std::optional<std::int32_t> run_number(const std::string& text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// Oldest first, numbered as the table numbers them.
void print_csv(const HistoryStore& store, std::ostream& out) {
    // The column order must match the order in which the loop below writes the fields.
    out << "number,date,type,score,time_seconds,threads,cpu,width,height,samples,busy\n";
    for (std::size_t i = 0; i < store.entries().size(); ++i) {
        const HistoryEntry& e = store.entries()[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", e.time_seconds);
        out << i + 1 << ',' << csv_field(e.date) << ',' << csv_field(to_text(e.type)) << ','
            << e.score << ',' << seconds << ',' << e.threads << ',' << csv_field(e.cpu) << ','
            << e.resolution_w << ',' << e.resolution_h << ',' << e.samples << ','
            << (e.busy ? "true" : "false") << '\n';
    }
}

// `history delete N`: the run numbered N in the table, as the window's delete
// button removes it.
int delete_run(const std::vector<std::string>& args, const HistoryLocation& location,
               std::ostream& out, std::ostream& err) {
    // A missing or extra word leaves the number empty, just as a malformed one does, so all of
    // these are refused before the history is loaded.
    const std::optional<std::int32_t> number =
        args.size() == 2 ? run_number(args[1]) : std::nullopt;
    if (!number) {
        err << "quilvane-cli history: delete needs the number of one run (the # column)\n"
            << usage();
        return kExitBadArguments;
    }
    HistoryStore store(location);
    store.load();
    if (store.has_unreadable_file()) {
        err << "quilvane-cli history: " << unreadable_history_notice(store) << '\n';
        return kExitFailure;
    }
    // run_number returned at least 1, so the subtraction cannot go negative and become a huge
    // index. With five runs, 5 becomes index 4 and is accepted, while 6 becomes index 5 and is
    // refused.
    const auto index = static_cast<std::size_t>(*number - 1);
    if (index >= store.entries().size()) {
        err << "quilvane-cli history: there is no run " << *number << " (the history holds "
            << store.entries().size() << (store.entries().size() == 1 ? " run" : " runs") << ")\n";
        return kExitBadArguments;
    }
    // A copy, not a reference: the confirmation below still needs these fields after the entry has
    // left the list.
    const HistoryEntry removed = store.entries()[index];
    store.remove_at(index);
    // The outcome of the removal is read from the store afterwards, so the confirmation is printed
    // only if no failed save is reported.
    if (store.save_failed()) {
        err << "quilvane-cli history: could not save " << store.path() << "; nothing was deleted\n";
        return kExitFailure;
    }
    out << "Deleted run " << *number << " (" << to_text(removed.type) << ", score " << removed.score
        << ", " << removed.date << ")\n";
    return kExitOk;
}

}  // namespace

const std::vector<OptionSpec>& history_option_specs() {
    return command_options("history");
}

int run_history_command(const std::vector<std::string>& args, const std::string& history_path,
                        std::ostream& out, std::ostream& err) {
    return run_history_command(args, HistoryLocation{history_path, {}}, out, err);
}

int run_history_command(const std::vector<std::string>& args, const HistoryLocation& location,
                        std::ostream& out, std::ostream& err) {
    // Looks at every word before anything else, so `delete 3 --help` prints the usage and deletes
    // nothing.
    if (std::ranges::any_of(args,
                            [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        out << usage();
        return kExitOk;
    }
    // Handled before the option reader because `delete` takes a run number. It counts only as the
    // first word; anywhere else it goes to read_arguments like any other word.
    if (!args.empty() && args.front() == "delete") {
        return delete_run(args, location, out, err);
    }
    const ReadArguments read = read_arguments(history_option_specs(), args, "argument");
    if (!read.error.empty()) {
        err << "quilvane-cli history: " << read.error << '\n' << usage();
        return kExitBadArguments;
    }
    // Each option is valid alone, so the reader's result has to be checked for the pair here.
    if (read.has("--json") && read.has("--csv")) {
        err << "quilvane-cli history: --json and --csv cannot be combined\n" << usage();
        return kExitBadArguments;
    }
    HistoryStore store(location);
    store.load();
    if (store.has_unreadable_file()) {
        // An empty list or export would read as "no runs": say what is wrong instead.
        err << "quilvane-cli history: " << unreadable_history_notice(store) << '\n';
        return kExitFailure;
    }
    if (read.has("--json")) {
        out << serialize_history(store.entries(), "\n") << '\n';
    } else if (read.has("--csv")) {
        print_csv(store, out);
    } else {
        print_table(store, out);
    }
    return kExitOk;
}

int run_history_command(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    return run_history_command(args, default_history_location(), out, err);
}

}  // namespace quilvane
