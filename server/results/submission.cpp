/*
 * Reads a benchmark result from a JSON body and gives back either a filled Submission or the
 * reason it is refused. parse_submission parses the body, checks the required fields and then lets
 * read_record check the optional ones and how the fields agree with each other; the first check
 * that fails decides the reason. The optional_ helpers tell an absent key from a broken one, so
 * that leaving a key out passes where a wrong value does not. read_record compares against score
 * and threads, which must therefore be set before it is called.
 */
#include "server/results/submission.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "contract/cpu_name.h"
#include "contract/result_record.h"
#include "server/results/name_characters.h"
#include "server/results/text_checks.h"

namespace quilvane {

std::optional<RankingType> parse_ranking_type(std::string_view text) {
    // The match is exact, so "Single" gives nullopt.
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

// Shared by two checks in read_record: the widest range for any machine, and the narrower one for
// the machine at hand.
constexpr const char* kOtherLoadRule =
    "other_load_percent must be a number from 0 to 100 per logical processor";

ParsedSubmission invalid(std::string reason) {
    // For a body that parsed but whose content is refused; a body that is not JSON gets the status
    // malformed instead.
    return {ParsedSubmission::Status::invalid, {}, std::move(reason)};
}

// The record's key of field, as the JSON library looks keys up.
std::string key_of(RecordField field) {
    return std::string(record_key(field));
}

// The integer under field when it lies in [low, high]; JSON booleans and fractions are no
// integers.
std::optional<std::int32_t> integer_in_range(const Json& object, RecordField field,
                                             std::int64_t low, std::int64_t high) {
    const auto it = object.find(key_of(field));
    if (it == object.end()) {
        return std::nullopt;
    }
    // The parser stores integers without a minus sign as unsigned. low must not be negative, as
    // the cast would turn -1 into the largest 64-bit value and refuse everything.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value < static_cast<std::uint64_t>(low) || value > static_cast<std::uint64_t>(high)) {
            return std::nullopt;
        }
        // The range check makes this narrowing lossless, provided high itself fits 32 bits.
        return static_cast<std::int32_t>(value);
    }
    // Only negative integers from the parser get this far. One too large for 64 bits is parsed as
    // floating point and falls through to nullopt.
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < low || value > high) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

// An optional key's check: absent is fine, present must fit.
enum class Presence { absent, fits, broken };

Presence optional_integer(const Json& object, RecordField field, std::int64_t low,
                          std::int64_t high, std::optional<std::int32_t>& out) {
    if (!object.contains(key_of(field))) {
        return Presence::absent;
    }
    // A broken value also clears out, so nothing set there before survives it.
    out = integer_in_range(object, field, low, high);
    return out ? Presence::fits : Presence::broken;
}

Presence optional_number(const Json& object, RecordField field, double low, double high,
                         std::optional<double>& out) {
    const auto it = object.find(key_of(field));
    if (it == object.end()) {
        return Presence::absent;
    }
    // Whole numbers count too: 12 is read as 12.0.
    if (!it->is_number()) {
        return Presence::broken;
    }
    const double value = it->get<double>();
    // NaN compares false with both bounds and would slip through without the finite check.
    if (!std::isfinite(value) || value < low || value > high) {
        return Presence::broken;
    }
    out = value;
    return Presence::fits;
}

Presence optional_bool(const Json& object, RecordField field, std::optional<bool>& out) {
    const auto it = object.find(key_of(field));
    if (it == object.end()) {
        return Presence::absent;
    }
    if (!it->is_boolean()) {
        return Presence::broken;
    }
    out = it->get<bool>();
    return Presence::fits;
}

// Printable UTF-8 of 1 to max_bytes bytes.
Presence optional_text(const Json& object, RecordField field, std::size_t max_bytes,
                       std::optional<std::string>& out) {
    const auto it = object.find(key_of(field));
    if (it == object.end()) {
        return Presence::absent;
    }
    if (!it->is_string()) {
        return Presence::broken;
    }
    const auto& text = it->get_ref<const std::string&>();
    // An empty string is broken, not absent, and the length counts bytes: a name of 70 two-byte
    // letters is 140 long and fails a limit of 128.
    if (text.empty() || text.size() > max_bytes || !is_valid_utf8(text) ||
        has_control_character(text)) {
        return Presence::broken;
    }
    out = text;
    return Presence::fits;
}

// Installation identifiers are random tokens: letters, digits and dashes only.
bool is_machine_id(std::string_view text) {
    // Plain ranges keep the test to ASCII whatever the locale; std::isalnum would also be
    // undefined for negative char values.
    return !text.empty() && text.size() <= kMaxShortTextBytes &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-';
           });
}

// The checks of the record a versioned client adds; the reason of the first that fails.
std::optional<std::string> read_record(const Json& json, Submission& submission) {
    // An absent key leaves score_version as the caller passed it in. Fields are filled while they
    // are checked, so after a returned reason the submission is only partly read and must not be
    // used.
    if (json.contains(key_of(RecordField::score_version))) {
        const auto version =
            integer_in_range(json, RecordField::score_version, 1, kNewestScoreVersion);
        if (!version) {
            return "score_version must be a known version, 1 to " +
                   std::to_string(kNewestScoreVersion);
        }
        submission.score_version = *version;
    }
    if (optional_text(json, RecordField::program_version, kMaxShortTextBytes,
                      submission.program_version) == Presence::broken) {
        return "program_version must be 1 to 64 bytes of printable UTF-8";
    }
    if (optional_text(json, RecordField::os_name, kMaxOsNameBytes, submission.os_name) ==
        Presence::broken) {
        return "os_name must be 1 to 128 bytes of printable UTF-8";
    }
    // Both are shown on the result page, where a hidden character could disguise them.
    for (const auto& [field, text] :
         {std::pair{RecordField::program_version, &submission.program_version},
          std::pair{RecordField::os_name, &submission.os_name}}) {
        // optional_text has already made sure of valid UTF-8, which hidden_character_fault
        // requires.
        if (*text) {
            if (auto fault = hidden_character_fault(record_key(field), **text)) {
                return fault;
            }
        }
    }
    if (const auto it = json.find(key_of(RecordField::machine_id)); it != json.end()) {
        if (!it->is_string() || !is_machine_id(it->get_ref<const std::string&>())) {
            return "machine_id must be 1 to 64 letters, digits or dashes";
        }
        submission.machine_id = it->get<std::string>();
    }
    // The lower bound keeps zero out of the division that recomputes the score further down.
    if (optional_number(json, RecordField::time_seconds, 1e-6, 1e9, submission.time_seconds) ==
        Presence::broken) {
        return "time_seconds must be a positive number";
    }
    if (optional_bool(json, RecordField::valid, submission.valid) == Presence::broken) {
        return "valid must be a boolean";
    }
    std::optional<bool> busy;
    if (optional_bool(json, RecordField::busy, busy) == Presence::broken) {
        return "busy must be a boolean";
    }
    // An absent busy counts as not busy, unlike valid, whose absence stays visible for the check
    // on versioned results.
    submission.busy = busy.value_or(false);
    // A program under another processor's emulation (x64 on Windows on ARM) would rank
    // the emulator as that processor: such runs are not taken.
    std::optional<bool> emulated;
    // emulated only decides whether the run is taken; it is not kept in the submission.
    if (optional_bool(json, RecordField::emulated, emulated) == Presence::broken) {
        return "emulated must be a boolean";
    }
    if (emulated.value_or(false)) {
        return "emulated runs are not ranked: they measure the emulator with the processor";
    }
    // In per cent of one logical processor, as the client measures and keeps it: a machine of
    // N logical processors can be loaded up to N x 100; checked below against the machine.
    if (optional_number(json, RecordField::other_load_percent, 0.0, 100.0 * kMaxThreads,
                        submission.other_load_percent) == Presence::broken) {
        return kOtherLoadRule;
    }
    // 0 is what the machine probe reports when it cannot tell: unknown, and bounding nothing.
    if (optional_integer(json, RecordField::logical_processors, 0, kMaxThreads,
                         submission.logical_processors) == Presence::broken) {
        return "logical_processors must be an integer from 0 to 4096";
    }
    if (optional_integer(json, RecordField::physical_cores, 0, kMaxThreads,
                         submission.physical_cores) == Presence::broken) {
        return "physical_cores must be an integer from 0 to 4096";
    }

    // What the record's fields say about each other.
    if (submission.score_version != kUnversioned &&
        (!submission.time_seconds || !submission.valid)) {
        return "a versioned result must carry time_seconds and valid";
    }
    if (submission.valid && !*submission.valid) {
        return "valid must be true: the rendered image failed its check";
    }
    if (submission.time_seconds) {
        // A time of 46.9 s gives 300000 / 46.9 = 6396.6, truncated to 6396, so scores from 6395 to
        // 6397 pass. The tolerance of one admits a time whose rounding carried the quotient across
        // a whole number.
        const double expected = std::floor(kScoreSeconds / *submission.time_seconds);
        if (std::abs(static_cast<double>(submission.score) - expected) > 1.0) {
            return "score must be 300000 / time_seconds, truncated";
        }
    }
    // Absent and 0 both mean an unknown count, and then neither threads nor physical_cores is held
    // against it.
    const bool logical_known = submission.logical_processors && *submission.logical_processors > 0;
    if (logical_known && submission.threads > *submission.logical_processors) {
        return "threads must not exceed logical_processors";
    }
    if (submission.physical_cores && logical_known &&
        *submission.physical_cores > *submission.logical_processors) {
        return "physical_cores must not exceed logical_processors";
    }
    if (submission.other_load_percent) {
        // A machine whose processors were not counted ran at least the run's threads.
        const std::int32_t processors = submission.logical_processors.value_or(0) > 0
                                            ? *submission.logical_processors
                                            : submission.threads;
        // With 8 logical processors the load may reach 800; with an unknown count and 4 threads,
        // 400.
        if (*submission.other_load_percent > 100.0 * processors) {
            return kOtherLoadRule;
        }
    }
    return std::nullopt;
}

}  // namespace

ParsedSubmission parse_submission(std::string_view body) {
    // A key given twice would mean one thing here (the last wins) and maybe another to
    // whatever checked or logged the body before: refused, at any depth.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    const Json::parser_callback_t check_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            open_objects.emplace_back();
        } else if (event == Json::parse_event_t::object_end && !open_objects.empty()) {
            // Closing an object drops its keys, so sibling objects may use the same ones.
            open_objects.pop_back();
        } else if (event == Json::parse_event_t::key && !open_objects.empty() && !duplicate &&
                   !open_objects.back().insert(parsed.get<std::string>()).second) {
            // insert reports false for a key already in the innermost set. Only the first
            // duplicate is kept, and after it no more keys are recorded.
            duplicate = parsed.get<std::string>();
        }
        // Returning false would drop the value from the parsed result; the callback only watches.
        return true;
    };
    Json json = Json::parse(body, check_keys, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error shows up as a discarded value. It is tested before
    // duplicate, so a broken body is malformed even if it also repeats a key.
    if (json.is_discarded()) {
        return {ParsedSubmission::Status::malformed, {}, "body is not valid JSON"};
    }
    if (duplicate) {
        return invalid("the key \"" + *duplicate + "\" is given more than once");
    }
    // A bare number or array is valid JSON and gets this far.
    if (!json.is_object()) {
        return invalid("body must be a JSON object");
    }

    const auto name = json.find(key_of(RecordField::cpu_name));
    if (name == json.end() || !name->is_string()) {
        return invalid("cpu_name must be a string");
    }
    // A reference into json, which must stay unchanged while the name is being checked.
    const auto& raw_name = name->get_ref<const std::string&>();
    // UTF-8 is checked first because the character and script checks below need valid text.
    if (raw_name.empty() || raw_name.size() > kMaxCpuNameBytes || !is_valid_utf8(raw_name)) {
        return invalid("cpu_name must be 1 to 128 bytes of UTF-8");
    }
    if (has_control_character(raw_name)) {
        return invalid("cpu_name must not contain control characters");
    }
    if (auto fault = hidden_character_fault(record_key(RecordField::cpu_name), raw_name)) {
        return invalid(std::move(*fault));
    }
    // A look-alike letter of another script inside a word would make a new processor that
    // reads like a known one.
    if (auto fault = mixed_script_fault(raw_name)) {
        return invalid(std::move(*fault));
    }
    // Stored with blanks of any kind as one blank; ranked under its key (processor_name_key).
    std::string cpu_name = normalized_cpu_name(with_spaces_as_blanks(raw_name));
    // The key can be empty although the name is not: a lone combining accent is removed from the
    // key, and such names would all rank as one processor without a name.
    if (cpu_name.empty() || processor_name_key(cpu_name).empty()) {
        return invalid("cpu_name must not be blank");
    }

    const auto type_key = json.find(key_of(RecordField::type));
    // A missing type, one that is no string and an unknown word all end as nullopt and share one
    // reason.
    const std::optional<RankingType> type =
        type_key != json.end() && type_key->is_string()
            ? parse_ranking_type(type_key->get_ref<const std::string&>())
            : std::nullopt;
    if (!type) {
        return invalid("type must be \"single\" or \"multi\"");
    }

    const auto score = integer_in_range(json, RecordField::score, kMinScore, kMaxScore);
    if (!score) {
        return invalid("score must be an integer from 1 to 2147483647");
    }
    const auto threads = integer_in_range(json, RecordField::threads, 1, kMaxThreads);
    if (!threads) {
        return invalid("threads must be an integer from 1 to 4096");
    }
    // This check and the next tie the type to the thread count, so a run cannot enter the ranking
    // of the other kind.
    if (*type == RankingType::single && *threads != 1) {
        return invalid("threads must be 1 for a single-core run");
    }
    if (*type == RankingType::multi && *threads < 2) {
        return invalid("threads must be at least 2 for a multi-core run");
    }
    // At 30000 per thread, 4 threads allow up to 120000. Even 4096 threads give 122880000, which
    // fits 32 bits, so the range check on threads must come before this product.
    if (*score > std::min(kMaxScore, kMaxScorePerThread * *threads)) {
        return invalid("score must be plausible: at most 30000 per thread");
    }

    Submission submission;
    submission.cpu_name = std::move(cpu_name);
    submission.type = *type;
    submission.score = *score;
    submission.threads = *threads;
    // On failure the partly filled submission is dropped, as invalid returns an empty one.
    if (auto reason = read_record(json, submission)) {
        return invalid(std::move(*reason));
    }
    return {ParsedSubmission::Status::valid, std::move(submission), {}};
}

}  // namespace quilvane
