#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.h"

namespace quilvane {

// The local results history: every finished run, oldest first, kept in memory
// and in history.json. Every change is written to the file at once. No
// operation throws or reports an error: a file that cannot be read gives an
// empty history, a save that fails keeps the change in memory only.
class HistoryStore {
  public:
    // history.json beside the executable.
    HistoryStore();
    explicit HistoryStore(std::string path);

    // Replaces `entries` by the file's runs; empty when the file is missing or
    // unreadable. An unreadable file is left as it is and moved aside under a
    // new name before the next write, so its runs are never overwritten.
    void load();

    // Writes all entries: to a temporary file that is flushed and then renamed
    // over the history file, so an interrupted save leaves the old file whole.
    void save();

    void append(const HistoryEntry& entry);
    // Does nothing (and writes nothing) when `index` is out of range.
    void remove_at(std::size_t index);
    void clear();

    // The greatest score among runs of exactly this type, never below 0.
    std::int32_t best_score(std::string_view type) const;

    const std::string& path() const { return path_; }

    // True from a load that found an existing file it could not read until that
    // file has been moved aside by a save.
    bool has_unreadable_file() const { return unreadable_file_pending_; }

    std::vector<HistoryEntry> entries;

  private:
    bool set_unreadable_file_aside() const;

    std::string path_;
    bool unreadable_file_pending_ = false;
};

// Name under which an unreadable history file is kept: the file's own path,
// ".unreadable-", the local time and, from the second candidate on, "-2", "-3", ...
std::string unreadable_file_name(const std::string& path, std::string_view timestamp,
                                 unsigned candidate);

}  // namespace quilvane
