#include "leaderboard/leaderboard_protocol.h"

#include <cmath>
#include <stdexcept>

namespace quilvane {

using nlohmann::json;

std::string ranking_path(const std::string& type) {
    return std::string(kApiPath) + "?type=" + type;
}

std::int32_t lenient_int32(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return static_cast<std::int32_t>(value.get_ref<const json::number_integer_t&>());
        case json::value_t::number_unsigned:
            return static_cast<std::int32_t>(value.get_ref<const json::number_unsigned_t&>());
        case json::value_t::number_float: {
            // Truncate, then keep the low 32 bits as for an integer; a plain
            // cast of a double outside the range would be undefined.
            const double whole = std::trunc(value.get_ref<const json::number_float_t&>());
            if (!std::isfinite(whole)) {
                return 0;
            }
            double low = std::fmod(whole, 4294967296.0);
            if (low < 0) {
                low += 4294967296.0;
            }
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
        }
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        default:
            return value.get<std::int32_t>();  // throws the library's type error
    }
}

std::vector<LeaderboardEntry> parse_ranking(const std::string& body) {
    // Non-const on purpose: indexing a missing key yields null, which then
    // fails with the library's "type must be ..., but is null".
    json answer = json::parse(body);
    json& rows = answer["leaderboard"];
    std::vector<LeaderboardEntry> entries;
    if (rows.is_null()) {
        return entries;
    }
    for (json& row : rows) {
        LeaderboardEntry entry;
        entry.cpu = row["cpu"].get<std::string>();
        entry.avg_score = lenient_int32(row["avg_score"]);
        entry.runs = lenient_int32(row["runs"]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string submission_body(const std::string& cpu_name, const std::string& type,
                            std::int32_t score, std::int32_t threads, const SubmittedLoad& load) {
    json submission = {
        {"cpu_name", cpu_name}, {"score", score}, {"threads", threads}, {"type", type}};
    if (load.other_load_percent && std::isfinite(*load.other_load_percent)) {
        submission["busy"] = load.busy;
        submission["other_load_percent"] = *load.other_load_percent;
    }
    return submission.dump();
}

void check_submission_answer(const std::string& body) {
    const json answer = json::parse(body);
    if (answer.is_object()) {
        const auto ok = answer.find("ok");
        if (ok != answer.end() && ok->get<bool>()) {
            return;
        }
    }
    throw std::runtime_error("Server rejected: " + body);
}

}  // namespace quilvane
