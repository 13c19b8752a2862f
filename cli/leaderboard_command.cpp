// `quilvane-cli leaderboard`: the rankings as the window's leaderboard panel
// shows them.

#include "cli/leaderboard_command.h"

#include "cli/command_usage.h"
#include "cli/exit_codes.h"

#include <algorithm>
#include <iomanip>
#include <iterator>

#include <nlohmann/json.hpp>

#include "contract/cpu_name.h"
#include "sysinfo/system_info.h"

namespace quilvane {
namespace {

// The checked arguments. Without --type, every mode in kBenchModes is fetched, in that order.
// `server` and `ca_file` are empty only when their option was not given, because parse_options
// refuses an explicitly empty value.
struct LeaderboardOptions {
    std::vector<BenchMode> types{std::begin(kBenchModes), std::end(kBenchModes)};
    bool json = false;
    std::string server;
    std::string ca_file;
};

// Holds either the options or the reason they were refused; callers test `options` to tell which.
struct ParsedLeaderboardOptions {
    std::optional<LeaderboardOptions> options;
    std::string error;
};

ParsedLeaderboardOptions parse_options(const std::vector<std::string>& args) {
    const ReadArguments read = read_arguments(leaderboard_option_specs(), args, "argument");
    if (!read.error.empty()) {
        // Goes through printable_text before reaching the terminal, as the fetch errors and
        // processor names do further down.
        return {std::nullopt, printable_text(read.error)};
    }
    LeaderboardOptions options;
    options.json = read.has("--json");
    if (const std::string* text = read.value("--type")) {
        const std::optional<BenchMode> type = parse_bench_mode(*text);
        if (!type) {
            return {std::nullopt, "--type needs single or multi"};
        }
        // Replaces the default list, so just this one ranking is fetched.
        options.types = {*type};
    }
    if (const std::string* server = read.value("--server")) {
        if (server->empty()) {
            return {std::nullopt, "--server needs HOST[:PORT]"};
        }
        options.server = *server;
    }
    if (const std::string* ca_file = read.value("--ca-file")) {
        if (ca_file->empty()) {
            return {std::nullopt, "--ca-file needs a PEM file"};
        }
        options.ca_file = *ca_file;
    }
    return {options, {}};
}

// The longest processor name shown in full; longer ones end in "...".
constexpr std::size_t kNameColumns = 48;

// One UTF-8 character from `text` at `at` (advanced past it); U+FFFD for a
// broken sequence, so that a bad name still lines up.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    // `at` must lie inside `text`. The lead byte is consumed even when it is broken, so a caller's
    // loop moves forward on every call.
    const auto lead = static_cast<unsigned char>(text[at++]);
    // The lead byte gives the number of bytes that follow: none below 0x80, one from 0xC0, two
    // from 0xE0, three from 0xF0. A byte from 0x80 to 0xBF cannot start a character and gives -1.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) {
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits, 0x0F when two bytes follow. For E2 82 AC the
    // value goes from 0x2 to 0x82 to 0x20AC.
    char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks the sequence is not consumed, so the next call starts on it: E2 41
        // gives U+FFFD and then `A`.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        value = (value << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return value;
}

// Terminal columns of one character: two for the East Asian wide ranges
// (CJK, Hangul, full-width forms), none for combining marks, else one.
std::size_t columns_of(char32_t c) {
    // Besides the combining marks, this covers zero-width and direction characters and the emoji
    // variation selector.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F) {
        return 0;
    }
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// Counts columns, not bytes: an `é` stored as two bytes is one column, and a CJK character stored
// as three is two.
std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        width += columns_of(next_code_point(text, at));
    }
    return width;
}

// The name cut at a character boundary to at most kNameColumns columns.
std::string shortened(const std::string& name) {
    if (display_width(name) <= kNameColumns) {
        return name;
    }
    std::size_t width = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t next = at;
        const std::size_t columns = columns_of(next_code_point(name, next));
        // Leaves three columns for the dots, so the kept text has at most 45. A wide character at
        // column 44 would reach 46 and is dropped, giving 47 columns in all. A combining mark adds
        // 0 and so stays with its letter even at 45.
        if (width + columns > kNameColumns - 3) {
            break;
        }
        width += columns;
        at = next;
    }
    return name.substr(0, at) + "...";
}

const char* heading(BenchMode type) {
    return type == BenchMode::single ? "Single-Core" : "Multi-Core";
}

void print_ranking(std::ostream& out, BenchMode type, const std::vector<LeaderboardEntry>& entries,
                   const std::string& own_cpu_name) {
    out << heading(type) << " leaderboard\n";
    if (entries.empty()) {
        out << "  No data yet\n";
        return;
    }
    std::vector<std::string> names;
    // The width of the heading `CPU`, the least the column can have.
    std::size_t name_width = 3;
    for (const LeaderboardEntry& entry : entries) {
        names.push_back(shortened(printable_text(entry.cpu)));
        name_width = std::max(name_width, display_width(names.back()));
    }
    // setw would count bytes and misalign names outside ASCII, so the spaces are worked out from
    // the display width. `name` must not be wider than name_width, or the unsigned subtraction
    // wraps; the maximum taken above ensures that.
    const auto padded = [name_width](const std::string& name) {
        return name + std::string(name_width - display_width(name), ' ');
    };
    out << "     #  " << padded("CPU") << "  " << std::setw(8) << "Score"
        << "  " << std::setw(6) << "Runs" << '\n';
    bool marked = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // This machine's rows: the processor name, byte for byte.
        const bool own = same_cpu_name(entries[i].cpu, own_cpu_name);
        // Remembers a match in any row, so the legend appears once, and only when a row carries
        // the star.
        marked = marked || own;
        out << (own ? "  * " : "    ") << std::setw(2) << i + 1 << "  " << padded(names[i]) << "  "
            << std::setw(8) << entries[i].avg_score << "  " << std::setw(6) << entries[i].runs
            << '\n';
    }
    if (marked) {
        out << "  * this machine\n";
    }
}

// Unlike the table, the JSON carries the processor name as it was received, neither shortened nor
// passed through printable_text.
nlohmann::json ranking_json(const std::vector<LeaderboardEntry>& entries,
                            const std::string& own_cpu_name) {
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rows.push_back({{"rank", i + 1},
                        {"cpu", entries[i].cpu},
                        {"avg_score", entries[i].avg_score},
                        {"runs", entries[i].runs},
                        {"this_machine", same_cpu_name(entries[i].cpu, own_cpu_name)}});
    }
    return rows;
}

}  // namespace

const std::vector<OptionSpec>& leaderboard_option_specs() {
    return command_options("leaderboard");
}

std::string leaderboard_usage() {
    return command_usage("leaderboard");
}

int run_leaderboard_command(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err) {
    const ParsedLeaderboardOptions parsed = parse_options(args);
    if (!parsed.options) {
        // Report bad arguments before probing the machine.
        err << "quilvane-cli: " << parsed.error << '\n' << leaderboard_usage();
        return kExitBadArguments;
    }
    // Passes on the raw arguments, which the other overload parses again; the result of the first
    // pass serves only to refuse bad ones early.
    return run_leaderboard_command(args, probe_system_info().cpu_name, out, err);
}

int run_leaderboard_command(const std::vector<std::string>& args, const std::string& own_cpu_name,
                            std::ostream& out, std::ostream& err) {
    const ParsedLeaderboardOptions parsed = parse_options(args);
    if (!parsed.options) {
        err << "quilvane-cli: " << parsed.error << '\n' << leaderboard_usage();
        return kExitBadArguments;
    }
    const LeaderboardOptions& options = *parsed.options;
    // Server and CA file are judged together before a client is made, and a refusal counts as bad
    // arguments, not as a failed fetch.
    const ParsedEndpoint endpoint = parse_leaderboard_server(options.server, options.ca_file);
    if (!endpoint.endpoint) {
        err << "quilvane-cli: " << endpoint.error << '\n' << leaderboard_usage();
        return kExitBadArguments;
    }

    LeaderboardClient client(*endpoint.endpoint);
    nlohmann::json rankings = nlohmann::json::object();
    bool first = true;
    for (const BenchMode type : options.types) {
        // One type is fetched at a time, and its error and entries are read only after stop_all.
        client.start_fetch(type);
        client.stop_all();
        const std::string error = client.copy_fetch_error();
        if (!error.empty()) {
            err << "quilvane-cli: fetching the " << to_text(type)
                << " leaderboard failed: " << printable_text(error) << '\n';
            // With --json nothing has been printed at this point, so a failure on the second type
            // leaves no partial document. In table form the first ranking may already be out.
            return kExitFailure;
        }
        const std::vector<LeaderboardEntry> entries = client.copy_entries(type);
        if (options.json) {
            rankings[to_text(type)] = ranking_json(entries, own_cpu_name);
        } else {
            out << (first ? "" : "\n");
            print_ranking(out, type, entries, own_cpu_name);
        }
        first = false;
    }
    if (options.json) {
        // Written once after the loop, so that several types form a single JSON object keyed by
        // type.
        out << rankings.dump(2) << '\n';
    }
    return kExitOk;
}

}  // namespace quilvane
