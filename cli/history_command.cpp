#include "cli/history_command.h"
#include "cli/exit_codes.h"
#include "cli/history_notice.h"
#include "cli/json_flag.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "history/history_format.h"
#include "history/history_location.h"
#include "history/history_store.h"

namespace quilvane {
namespace {

constexpr std::string_view kUsage = "usage: quilvane-cli history [--json]";

// One row as the history panel shows it: number, SC/MC, score, time, date.
void print_row(std::size_t index, const HistoryEntry& entry, std::ostream& out) {
    char line[160] = {};
    const std::string date = entry.date.substr(0, 10);
    std::snprintf(line, sizeof line, "%4zu  %-4s  %7d  %8.1fs  %s", index + 1,
                  entry.type == "single" ? "SC" : "MC", entry.score, entry.time_seconds,
                  date.c_str());
    out << line << '\n';
}

void print_table(const HistoryStore& store, std::ostream& out) {
    out << "RESULTS HISTORY (" << store.path() << ")\n";
    if (store.entries.empty()) {
        out << "No results yet\n";
        return;
    }
    out << "   #  Type    Score       Time  Date\n";
    for (std::size_t i = store.entries.size(); i-- > 0;) {
        print_row(i, store.entries[i], out);
    }
    // The two benchmark types always, then any other type the file holds.
    std::vector<std::string> types{"single", "multi"};
    std::set<std::string> seen(types.begin(), types.end());
    for (const HistoryEntry& entry : store.entries) {
        if (seen.insert(entry.type).second) {
            types.push_back(entry.type);
        }
    }
    out << '\n';
    for (const std::string& type : types) {
        out << "Best " << type << ": " << store.best_score(type) << '\n';
    }
}

}  // namespace

int run_history_command(const std::vector<std::string>& args, const std::string& history_path,
                        std::ostream& out, std::ostream& err) {
    return run_history_command(args, HistoryLocation{history_path, {}}, out, err);
}

int run_history_command(const std::vector<std::string>& args, const HistoryLocation& location,
                        std::ostream& out, std::ostream& err) {
    const auto options = parse_json_flag(args, "history", kUsage, err);
    if (!options) {
        return kExitBadArguments;
    }
    if (options->help) {
        out << kUsage << '\n';
        return kExitOk;
    }
    HistoryStore store(location);
    store.load();
    if (store.has_unreadable_file()) {
        err << "quilvane-cli history: " << unreadable_history_notice(store) << '\n';
    }
    if (options->json) {
        out << serialize_history(store.entries, "\n") << '\n';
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
