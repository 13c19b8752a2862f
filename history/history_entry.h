#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bench/bench_mode.h"
#include "engine/bench/score_version.h"

namespace quilvane {

// What a history record holds: a run of one of the benchmark's modes, or one
// point of a thread-scaling run (kept for its time, never a best score, never
// submitted).
enum class EntryType { single, multi, scaling };

constexpr EntryType entry_type_of(BenchMode mode) {
    return mode == BenchMode::single ? EntryType::single : EntryType::multi;
}

// The record's "type" text: a mode's own text, or "scaling".
constexpr const char* to_text(EntryType type) {
    switch (type) {
        case EntryType::single:
            return to_text(BenchMode::single);
        case EntryType::multi:
            return to_text(BenchMode::multi);
        case EntryType::scaling:
            break;
    }
    return "scaling";
}

// The type's column in the history tables: "SC", "MC" or "SCL".
constexpr const char* short_name(EntryType type) {
    switch (type) {
        case EntryType::single:
            return "SC";
        case EntryType::multi:
            return "MC";
        case EntryType::scaling:
            break;
    }
    return "SCL";
}

// The type named by exactly its text; nothing for any other text.
constexpr std::optional<EntryType> parse_entry_type(std::string_view text) {
    if (const std::optional<BenchMode> mode = parse_bench_mode(text)) {
        return entry_type_of(*mode);
    }
    if (text == to_text(EntryType::scaling)) {
        return EntryType::scaling;
    }
    return std::nullopt;
}

// One finished benchmark run as the history keeps it. The field names are also
// the keys of the records in history.json.
struct HistoryEntry {
    std::string date;  // local time of the run, e.g. 2025-01-31T09:15:42
    std::string cpu;   // processor name of the machine that ran it
    EntryType type = EntryType::single;
    std::int32_t score = 0;
    double time_seconds = 0.0;
    std::int32_t threads = 0;
    std::int32_t resolution_w = 1920;
    std::int32_t resolution_h = 1080;
    std::int32_t samples = 128;
    // The workload version the score measures; a record written before versions
    // existed reads as 1 (kScoreVersion is this program's).
    std::int32_t score_version = kScoreVersion;
    // Other programs' processor time during the run, in percent of one logical
    // processor, when it was measured; `busy` when it was enough to move the score.
    // Older records have neither and read as not busy.
    std::optional<double> other_load_percent;
    bool busy = false;
    // The processor packages' energy over the run, where the machine reports it, with
    // the average power and the score per watt; absent when not known (never 0).
    std::optional<double> energy_joules;
    std::optional<double> average_watts;
    std::optional<double> points_per_watt;

    bool operator==(const HistoryEntry&) const = default;
};

// True for a run of this program's workload, comparable with a new run.
inline bool is_current_version(const HistoryEntry& entry) {
    return entry.score_version == kScoreVersion;
}

}  // namespace quilvane
