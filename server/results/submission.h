#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bench/score_version.h"

namespace quilvane {

// The two rankings: the single-core and the multi-core test.
enum class RankingType { single, multi };

// "single" or "multi"; any other text has no type.
std::optional<RankingType> parse_ranking_type(std::string_view text);
std::string_view ranking_type_text(RankingType type);

// The score versions this service knows: 1 for the engine before version 2's speed-ups, 2 for
// the present engine and image. It follows the engine's own version, so a build whose engine
// measures something new accepts and ranks that version's results apart.
inline constexpr int kNewestScoreVersion = kScoreVersion;
// How a submission without score_version is filed: its own "unversioned" ranking.
inline constexpr int kUnversioned = 0;

// Limits a submission must respect.
inline constexpr std::size_t kMaxCpuNameBytes = 128;
inline constexpr std::size_t kMaxShortTextBytes = 64;
inline constexpr std::size_t kMaxOsNameBytes = 128;
inline constexpr std::int64_t kMinScore = 1;
inline constexpr std::int64_t kMaxScore = std::numeric_limits<std::int32_t>::max();
// The most logical processors Windows can run one program on: 64-bit Windows schedules
// threads in processor groups of at most 64 logical processors ("Processor Groups" in the
// Win32 documentation), and 64 groups of 64 make 4096. The client's --threads stops there too.
inline constexpr std::int64_t kMaxThreads = 4096;
// The score one thread cannot plausibly beat: a single-core run of 10 s, about five times
// the fastest processors measured with score version 2. Multi-core runs may reach it once
// per thread, up to kMaxScore.
inline constexpr std::int64_t kMaxScorePerThread = 30000;
// The score is 300000 divided by the run's seconds, truncated.
inline constexpr double kScoreSeconds = 300000.0;

// One benchmark result as submitted. The four keys every client sends, then the record a
// versioned client adds; those are absent in a four-key body. A member per kept field of the
// record's table (contract/result_record.h).
struct Submission {
    std::string cpu_name;
    RankingType type = RankingType::single;
    std::int32_t score = 0;
    std::int32_t threads = 0;

    int score_version = kUnversioned;
    std::optional<std::string> program_version;
    std::optional<double> time_seconds;
    std::optional<bool> valid;
    std::optional<std::string> machine_id;
    std::optional<std::int32_t> logical_processors;
    std::optional<std::int32_t> physical_cores;
    std::optional<std::string> os_name;
    bool busy = false;
    std::optional<double> other_load_percent;

    bool operator==(const Submission&) const = default;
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
