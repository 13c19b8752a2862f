#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.h"

namespace quilvane {

// Line break of the platform's text files: history.json is written with it, and the
// reader accepts either form.
#ifdef _WIN32
inline constexpr std::string_view kNativeLineBreak = "\r\n";
#else
inline constexpr std::string_view kNativeLineBreak = "\n";
#endif

// The whole history file: {"runs": [...]} with sorted keys, an indent of 2 and
// no line break after the closing brace.
std::string serialize_history(const std::vector<HistoryEntry>& entries,
                              std::string_view line_break = kNativeLineBreak);

// Reads the first JSON value of `in` (text after it is ignored) as a history.
// Returns nothing when the text is not a history: malformed JSON, a top level
// that is not an object with a "runs" array, or any record that is not an
// object or holds a value its field cannot take (among them a "type" that
// parse_entry_type does not know). One bad record rejects all.
std::optional<std::vector<HistoryEntry>> parse_history(std::istream& in);

}  // namespace quilvane
