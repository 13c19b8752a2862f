#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/results/submission.h"
#include "server/store/page_queries.h"

namespace quilvane {

// Figures and labels as the pages write them for people.

// "score version 2" or "unversioned".
std::string score_version_label(int score_version);
// The value of ?version= naming it: "2" or "unversioned".
std::string score_version_query(int score_version);
// "single-core" or "multi-core".
std::string type_label(RankingType type);
// A number with one decimal: 95.629 gives "95.6".
std::string one_decimal(double value);
// A whole number with thin grouping: 24100 gives "24,100".
std::string grouped(std::int64_t value);
// A share as a whole percentage; a small share above zero says "less than 1 %".
std::string percent_text(double percent);
// "2026-12-18T02:49:50Z" as "18 Dec 2026, 02:49 UTC"; any other text is returned as it is.
std::string date_text(std::string_view utc);

// The operating system families the front page filters by (OsFamily, page_queries.h).
std::string_view os_family_query(OsFamily family);  // "windows", "linux", "macos", "other"
std::string_view os_family_label(OsFamily family);  // "Windows", "Linux", "macOS", "Other"
std::optional<OsFamily> parse_os_family(std::string_view text);

}  // namespace quilvane
