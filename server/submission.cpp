/*
 * Turns the body of a POST request into a Submission, or into the reason for refusing it.
 * parse_submission checks name, type, score and threads in that order and returns at the first
 * rule broken, so a body with several faults reports only one. No state is kept between calls.
 */
#include "server/submission.h"

#include <nlohmann/json.hpp>

#include "leaderboard/cpu_name.h"
#include "server/name_characters.h"
#include "server/text_checks.h"

namespace quilvane {

std::optional<RankingType> parse_ranking_type(std::string_view text) {
    if (text == "single") {
        return RankingType::single;
    }
    if (text == "multi") {
        return RankingType::multi;
    }
    return std::nullopt;
}

std::string_view ranking_type_text(RankingType type) {
    return type == RankingType::single ? "single" : "multi";
}

namespace {

using Json = nlohmann::json;

ParsedSubmission invalid(std::string reason) {
    return {ParsedSubmission::Status::invalid, {}, std::move(reason)};
}

// The integer under key when it lies in [low, high]; JSON booleans and fractions are no
// integers.
std::optional<std::int32_t> integer_in_range(const Json& object, const char* key, std::int64_t low,
                                             std::int64_t high) {
    // A missing key and a value of the wrong kind both end as nullopt, so the caller has one
    // message for both.
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    // Unsigned goes first because is_number_integer is true for unsigned values too, and 2^63 read
    // as int64 would turn negative. Casting low and high to unsigned needs bounds that are not
    // negative; the callers start at 1.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value < static_cast<std::uint64_t>(low) || value > static_cast<std::uint64_t>(high)) {
            return std::nullopt;
        }
        // Nothing is lost in narrowing, as the largest bound passed in is 300000.
        return static_cast<std::int32_t>(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < low || value > high) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

}  // namespace

ParsedSubmission parse_submission(std::string_view body) {
    Json json = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        return {ParsedSubmission::Status::malformed, {}, "body is not valid JSON"};
    }
    if (!json.is_object()) {
        return invalid("body must be a JSON object");
    }

    const auto name = json.find("cpu_name");
    if (name == json.end() || !name->is_string()) {
        return invalid("cpu_name must be a string");
    }
    // A reference into json, not a copy: json must stay alive and unchanged while it is used.
    const auto& raw_name = name->get_ref<const std::string&>();
    // The size counts bytes, not characters: 64 two-byte characters fill the limit of 128.
    if (raw_name.empty() || raw_name.size() > kMaxCpuNameBytes || !is_valid_utf8(raw_name)) {
        return invalid("cpu_name must be 1 to 128 bytes of UTF-8");
    }
    if (has_control_character(raw_name)) {
        return invalid("cpu_name must not contain control characters");
    }
    if (auto fault = hidden_character_fault(raw_name)) {
        return invalid(std::move(*fault));
    }
    // Stored as ranked: names that differ only in blanks, of any kind, are one processor.
    std::string cpu_name = normalized_cpu_name(with_spaces_as_blanks(raw_name));
    // The earlier test saw the raw text; this one sees the name as it would be stored.
    if (cpu_name.empty()) {
        return invalid("cpu_name must not be blank");
    }

    const auto type_key = json.find("type");
    // A missing key, a value that is no string and an unknown word all become nullopt. The match
    // is case-sensitive, so "Single" is refused.
    const std::optional<RankingType> type =
        type_key != json.end() && type_key->is_string()
            ? parse_ranking_type(type_key->get_ref<const std::string&>())
            : std::nullopt;
    if (!type) {
        return invalid("type must be \"single\" or \"multi\"");
    }

    const auto score = integer_in_range(json, "score", kMinScore, kMaxScore);
    if (!score) {
        // The message spells out kMinScore and kMaxScore as digits, so it has to change with them.
        return invalid("score must be an integer from 1 to 300000");
    }
    const auto threads = integer_in_range(json, "threads", 1, kMaxThreads);
    if (!threads) {
        return invalid("threads must be an integer from 1 to 4096");
    }
    if (*type == RankingType::single && *threads != 1) {
        return invalid("threads must be 1 for a single-core run");
    }
    if (*type == RankingType::multi && *threads < 2) {
        return invalid("threads must be at least 2 for a multi-core run");
    }

    return {ParsedSubmission::Status::valid,
            Submission{std::move(cpu_name), *type, *score, *threads},
            {}};
}

}  // namespace quilvane
