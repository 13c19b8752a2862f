#pragma once

// The wire protocol of the leaderboard service: the two requests and how
// their answers are read. Failures throw the JSON library's own exceptions
// (parse and type errors) or std::runtime_error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "leaderboard/leaderboard_entry.h"

namespace quilvane {

inline constexpr const char* kApiPath = "/api.php";

// "/api.php?type=" and the type text, unescaped.
std::string ranking_path(const std::string& type);

// The rows under "leaderboard" in the order received; a missing or null list
// is empty. The first row that does not fit fails the whole answer.
std::vector<LeaderboardEntry> parse_ranking(const std::string& body);

// A JSON number as a signed 32-bit integer: fractions truncated toward zero,
// integers outside the range keep their low 32 bits, booleans give 0 or 1.
// Any other type throws the library's type error.
std::int32_t lenient_int32(const nlohmann::json& value);

// Other programs' load during a submitted run: `other_load_percent` in percent of
// one logical processor, `busy` when it was enough to move the score. Both keys are
// left out of the body when the load was not measured.
struct SubmittedLoad {
    std::optional<double> other_load_percent;
    bool busy = false;
};

// The compact submission body with the keys cpu_name, score, threads, type, and
// busy and other_load_percent when the load is known. A text that is not valid
// UTF-8 throws the library's type error.
std::string submission_body(const std::string& cpu_name, const std::string& type,
                            std::int32_t score, std::int32_t threads,
                            const SubmittedLoad& load = {});

// Accepts only an object whose "ok" is true. An "ok" of another type throws
// the library's type error; every other answer throws std::runtime_error
// "Server rejected: " followed by the body as received.
void check_submission_answer(const std::string& body);

}  // namespace quilvane
