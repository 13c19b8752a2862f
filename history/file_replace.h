#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// Durable file replacement in two steps, so that a crash at any moment leaves
// either the old file or the new one, never a partial file.

// Creates a new file with a unique name in the directory of `target`, writes
// `content` to it byte for byte and flushes it to the disk. Returns its path,
// or nothing (and no file left behind) when any step fails.
std::optional<std::string> write_temporary_beside(const std::string& target,
                                                  std::string_view content);

// Renames `temporary` over `target` in one atomic step and makes the rename
// durable. On failure `target` is unchanged and `temporary` is removed.
bool replace_with_temporary(const std::string& temporary, const std::string& target);

// Both steps.
bool replace_file_contents(const std::string& target, std::string_view content);

// Renames `from` to `to` only if nothing exists at `to`; never overwrites.
bool move_without_replacing(const std::string& from, const std::string& to);

// A fresh candidate name for a temporary file beside `target`.
std::string temporary_name_beside(const std::string& target, unsigned attempt);

// Local wall-clock time as YYYYMMDD-HHMMSS, for file names.
std::string local_timestamp_for_file_name();

}  // namespace quilvane
