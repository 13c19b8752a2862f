#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// The two rankings: the single-core and the multi-core test.
enum class RankingType { single, multi };

// "single" or "multi"; any other text has no type.
std::optional<RankingType> parse_ranking_type(std::string_view text);
std::string_view ranking_type_text(RankingType type);

// Limits a submission must respect.
inline constexpr std::size_t kMaxCpuNameBytes = 128;
inline constexpr std::int64_t kMinScore = 1;
inline constexpr std::int64_t kMaxScore = 300000;
inline constexpr std::int64_t kMaxThreads = 4096;

// One accepted benchmark result.
struct Submission {
    std::string cpu_name;
    RankingType type = RankingType::single;
    std::int32_t score = 0;
    std::int32_t threads = 0;
};

// Outcome of reading a POST body: a valid submission, a JSON text that breaks a rule
// (answered with the reason), or a body that is not JSON at all.
struct ParsedSubmission {
    enum class Status { valid, invalid, malformed };
    Status status = Status::malformed;
    Submission submission;  // set when valid
    std::string error;      // set otherwise
};

ParsedSubmission parse_submission(std::string_view body);

}  // namespace quilvane
