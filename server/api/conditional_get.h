#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// What a client may already hold of a file it asks for again: the entity tag and the time it
// was last modified, as sent in the ETag and Last-Modified headers.
struct Validators {
    std::string etag;  // quoted, "…"
    std::chrono::system_clock::time_point last_modified;
};

// The HTTP date of time, "Fri, 18 Dec 2026 06:15:59 GMT" (IMF-fixdate, whole seconds).
std::string http_date(std::chrono::system_clock::time_point time);

// An IMF-fixdate read back; nullopt for any other text (obsolete forms included), which a
// conditional request then ignores.
std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text);

// Whether a GET with these If-None-Match and If-Modified-Since header values (empty when
// absent) is answered 304 Not Modified. If-None-Match, when given, decides alone: it matches
// "*" or a listed tag equal to the file's, weak or not. Otherwise the file counts as unchanged
// when it was last modified no later than a valid If-Modified-Since, to the second.
bool not_modified(const Validators& file, std::string_view if_none_match,
                  std::string_view if_modified_since);

}  // namespace quilvane
