#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/results/submission.h"
#include "server/store/page_queries.h"

namespace quilvane {

// The query strings of the pages, read strictly: a value the page does not know is refused
// with a message for a 400 page, never guessed at. Parameters a page does not use are ignored.

// Every value of name in a query text (a=1&a=2), percent-decoded, in order.
std::vector<std::string> query_values(std::string_view query, std::string_view name);

// Either a value or the reason the query was refused.
template <class T>
struct Checked {
    std::optional<T> value;
    std::string error;
};

// Rows per page of a ranking, and results per page of a processor's list.
inline constexpr std::size_t kRankingPageRows = 100;
inline constexpr std::size_t kResultPageRows = 50;
// Pages past this are refused (they would only be empty).
inline constexpr std::size_t kMaxPageNumber = 100000;

// / : ?version=&q=&os=&threads=&page=
struct FrontQuery {
    int score_version = kNewestScoreVersion;
    std::string search;  // as typed, blanks at the ends removed
    std::optional<OsFamily> os_family;
    std::optional<std::int32_t> threads;  // multi-core ranking only
    std::size_t page = 1;
    bool filtered() const { return !search.empty() || os_family || threads; }
};
Checked<FrontQuery> parse_front_query(std::string_view query);

// /processor : ?name=&page=
struct ProcessorQuery {
    std::string name;
    std::size_t page = 1;
};
Checked<ProcessorQuery> parse_processor_query(std::string_view query);

// /compare : ?a=<id>&b=<id> or ?cpu=A&cpu=B
struct CompareQuery {
    std::optional<std::pair<std::int64_t, std::int64_t>> results;
    std::optional<std::pair<std::string, std::string>> processors;
};
Checked<CompareQuery> parse_compare_query(std::string_view query);

// A result id: a positive decimal integer and nothing else.
std::optional<std::int64_t> parse_result_id(std::string_view text);

}  // namespace quilvane
