#include "history/history_format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace quilvane {
namespace {

using nlohmann::json;

// What a record without "score_version" measured: it was written before
// versions existed, by the engine of version 1.
constexpr std::int32_t kVersionBeforeVersions = 1;

// Integer fields take any number (a fraction is truncated toward zero) and
// booleans as 1 or 0. A value outside the 32-bit range is refused rather than
// wrapped, since no real run produces one.
std::optional<std::int32_t> read_int32(const json& value) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer: {
            const auto v = value.get<std::int64_t>();
            if (v < kMin || v > kMax) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(v);
        }
        case json::value_t::number_unsigned: {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(kMax)) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(v);
        }
        case json::value_t::number_float: {
            const double v = std::trunc(value.get<double>());
            if (!(v >= static_cast<double>(kMin) && v <= static_cast<double>(kMax))) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(v);
        }
        default:
            return std::nullopt;
    }
}

// Any number, and a boolean as 1.0 or 0.0 as the JSON library converts it. A
// non-finite value could not be written back, so it is refused.
std::optional<double> read_double(const json& value) {
    if (!value.is_number() && !value.is_boolean()) {
        return std::nullopt;
    }
    const double v = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<bool> read_bool(const json& value) {
    if (!value.is_boolean()) {
        return std::nullopt;
    }
    return value.get<bool>();
}

// An optional figure: present in the record means known.
std::optional<std::optional<double>> read_optional_double(const json& value) {
    const std::optional<double> v = read_double(value);
    if (!v) {
        return std::nullopt;
    }
    return std::optional<double>(*v);
}

std::optional<std::string> read_string(const json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

// Only the names this program writes: a type it does not know would be shown
// and counted as something it is not.
std::optional<EntryType> read_entry_type(const json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return parse_entry_type(value.get_ref<const std::string&>());
}

// Overwrites `field` when `record` has `key`; false when the value is refused.
template <typename T, typename Reader>
bool read_field(const json& record, const char* key, Reader reader, T& field) {
    const auto it = record.find(key);
    if (it == record.end()) {
        return true;
    }
    auto value = reader(*it);
    if (!value) {
        return false;
    }
    field = std::move(*value);
    return true;
}

std::optional<HistoryEntry> read_record(const json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    HistoryEntry e;
    e.score_version = kVersionBeforeVersions;
    const bool ok =
        read_field(record, "date", read_string, e.date) &&
        read_field(record, "cpu", read_string, e.cpu) &&
        read_field(record, "type", read_entry_type, e.type) &&
        read_field(record, "score", read_int32, e.score) &&
        read_field(record, "time_seconds", read_double, e.time_seconds) &&
        read_field(record, "threads", read_int32, e.threads) &&
        read_field(record, "resolution_w", read_int32, e.resolution_w) &&
        read_field(record, "resolution_h", read_int32, e.resolution_h) &&
        read_field(record, "samples", read_int32, e.samples) &&
        read_field(record, "score_version", read_int32, e.score_version) &&
        read_field(record, "other_load_percent", read_optional_double, e.other_load_percent) &&
        read_field(record, "busy", read_bool, e.busy) &&
        read_field(record, "energy_joules", read_optional_double, e.energy_joules) &&
        read_field(record, "average_watts", read_optional_double, e.average_watts) &&
        read_field(record, "points_per_watt", read_optional_double, e.points_per_watt);
    if (!ok) {
        return std::nullopt;
    }
    return e;
}

json record_of(const HistoryEntry& e) {
    json record{
        {"date", e.date},
        {"cpu", e.cpu},
        {"type", to_text(e.type)},
        {"score", e.score},
        // A non-finite time would be written as null and make the file unreadable.
        {"time_seconds", std::isfinite(e.time_seconds) ? e.time_seconds : 0.0},
        {"threads", e.threads},
        {"resolution_w", e.resolution_w},
        {"resolution_h", e.resolution_h},
        {"samples", e.samples},
        {"score_version", e.score_version},
    };
    // Added only when known, so a record of a clean run reads as before.
    if (e.other_load_percent && std::isfinite(*e.other_load_percent)) {
        record["other_load_percent"] = *e.other_load_percent;
    }
    if (e.busy) {
        record["busy"] = true;
    }
    for (const auto& [key, value] : {std::pair{"energy_joules", &e.energy_joules},
                                     std::pair{"average_watts", &e.average_watts},
                                     std::pair{"points_per_watt", &e.points_per_watt}}) {
        if (*value && std::isfinite(**value)) {
            record[key] = **value;
        }
    }
    return record;
}

}  // namespace

std::string serialize_history(const std::vector<HistoryEntry>& entries,
                              std::string_view line_break) {
    json runs = json::array();
    for (const HistoryEntry& e : entries) {
        runs.push_back(record_of(e));
    }
    const json document{{"runs", std::move(runs)}};
    // Invalid UTF-8 in a text (a processor name, say) becomes U+FFFD instead of
    // aborting the save.
    std::string text = document.dump(2, ' ', false, json::error_handler_t::replace);
    if (line_break == "\n") {
        return text;
    }
    std::string converted;
    converted.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            converted += line_break;
        } else {
            converted += c;
        }
    }
    return converted;
}

std::optional<std::vector<HistoryEntry>> parse_history(std::istream& in) {
    try {
        json document;
        in >> document;  // stops after the first complete value
        if (!document.is_object()) {
            return std::nullopt;
        }
        const auto runs = document.find("runs");
        if (runs == document.end() || !runs->is_array()) {
            return std::nullopt;
        }
        std::vector<HistoryEntry> entries;
        entries.reserve(runs->size());
        for (const json& record : *runs) {
            auto entry = read_record(record);
            if (!entry) {
                return std::nullopt;
            }
            entries.push_back(std::move(*entry));
        }
        return entries;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quilvane
