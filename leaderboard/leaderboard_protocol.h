#pragma once

// The wire protocol of the leaderboard service: the two requests and how
// their answers are read. Failures throw the JSON library's own exceptions
// (parse and type errors) or std::runtime_error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bench/bench_mode.h"
#include "leaderboard/leaderboard_endpoint.h"
#include "leaderboard/leaderboard_entry.h"

namespace quilvane {

inline constexpr const char* kApiPath = "/api.php";

// "/api.php?type=" and the mode's text.
std::string ranking_path(BenchMode type);

// The rows under "leaderboard" in the order received; a missing or null list
// is empty. The first row that does not fit fails the whole answer.
std::vector<LeaderboardEntry> parse_ranking(const std::string& body);

// A JSON number as a signed 32-bit integer: fractions truncated toward zero,
// integers outside the range keep their low 32 bits, booleans give 0 or 1.
// Any other type throws the library's type error.
std::int32_t lenient_int32(const nlohmann::json& value);

// What a run's record tells the service beyond the four keys every service
// takes, so that it can check the score and show where it came from.
struct SubmissionDetails {
    std::int32_t score_version = 0;
    std::string program_version;
    double time_seconds = 0.0;
    bool valid = false;      // the image matched the reference
    std::string machine_id;  // this installation's random identifier; empty: left out
    std::int32_t logical_processors = 0;
    std::int32_t physical_cores = 0;
    std::string os_name;
    // Other programs' load during the run, in percent of one logical processor,
    // when it was measured; `busy` when it was enough to move the score. Both keys
    // are left out of the body when the load was not measured.
    std::optional<double> other_load_percent{};
    bool busy = false;
    // The program ran under another processor's emulation: sent only when true, so that
    // a service that knows the key ranks the run apart from the processor's native ones.
    bool emulated = false;

    bool operator==(const SubmissionDetails&) const = default;
};

// One finished run as posted to the service.
struct RunSubmission {
    std::string cpu_name;
    BenchMode type = BenchMode::single;
    std::int32_t score = 0;
    std::int32_t threads = 0;
    std::optional<SubmissionDetails> details;  // none: the bare four-key body

    bool operator==(const RunSubmission&) const = default;
};

// The compact body with sorted keys: cpu_name, score, threads, type, and with
// details also logical_processors, machine_id (unless empty), os_name,
// physical_cores, program_version, score_version, time_seconds, valid, and busy
// and other_load_percent when the load was measured, emulated when true. A text
// that is not valid UTF-8 throws the library's type error.
std::string submission_body(const RunSubmission& submission);

// What the service said about an accepted submission: the record's number and
// the address of its page, each absent when the service does not say (an
// older service answers {"ok":true} alone).
struct SubmissionReceipt {
    std::optional<std::int64_t> id;
    std::optional<std::string> url;

    bool operator==(const SubmissionReceipt&) const = default;
};

// Accepts only an object whose "ok" is true. An "ok" of another type throws
// the library's type error; every other answer throws std::runtime_error
// "Server rejected: " followed by the body as received (a refusal's "error"
// text among it). An "id" that is not an integer or a "url" that is not a
// text is left out of the receipt rather than failing a stored submission.
SubmissionReceipt check_submission_answer(const std::string& body);

// The address of the result's page that may be shown and opened: the
// receipt's http or https URL as it stands, or its root-relative path ("/...")
// on the service's own https origin; else "/result/<id>" there when the id is
// given. Empty when there is none: a URL of another scheme, or with blanks,
// control characters or non-ASCII bytes, is never used, so a server cannot make
// the client open a local program or file.
std::string result_page_url(const SubmissionReceipt& receipt, const LeaderboardEndpoint& server);

// What a user is told of an answer that is not JSON at all: "the server's answer
// is not JSON (HTML, 1234 bytes)", "... (JSON cut short, 25 bytes)", "the
// server's answer is empty".
std::string not_json_message(const std::string& body);

}  // namespace quilvane
