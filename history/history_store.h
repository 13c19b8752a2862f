#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.h"
#include "history/history_location.h"

namespace quilvane {

// The local results history: every finished run, oldest first, kept in memory
// and in history.json. Every change is written to the file at once. No
// operation throws: a file that cannot be read gives an empty history; a save
// that fails keeps the change in memory and is reported by save_failed() until
// a later save succeeds.
//
// Several processes (windows, the command line) may hold the same file. Every
// save takes the lock file beside it (path() + ".lock"), reads the file again
// if it changed since this store last read or wrote it, and writes the file's
// runs with this store's own changes merged in (see merge_history), so no
// process overwrites runs another one recorded. Afterwards the runs in memory
// are the file's. A changed file that cannot be read, or a lock not obtained
// within the lock timeout, fails the save and leaves the file as it is.
class HistoryStore {
  public:
    // The file default_history_location() chooses.
    HistoryStore();
    explicit HistoryStore(std::string path);
    explicit HistoryStore(HistoryLocation location);

    // Replaces the runs in memory by the file's; empty when the file is missing or
    // unreadable. A missing file is seeded from the location's first-use
    // source, if that exists. An unreadable file is left as it is and moved
    // aside under a new name before the next write, so its runs are never
    // overwritten.
    void load();

    // Merges this store's changes into the file (see above) and writes the result,
    // creating the file's folder if needed: to a temporary file that is flushed
    // and then renamed over the history file, so an interrupted save leaves the
    // old file whole. False when nothing was written.
    bool save();

    // True when the last save failed: the runs in memory are not in the file.
    bool save_failed() const { return save_failed_; }
    // Why the last save failed, said of the file ("it changed and cannot be read:
    // ..."), for messages; empty after a save that worked.
    const std::string& save_failure() const { return save_failure_; }

    // How long a save waits for another process's save to finish.
    static constexpr std::chrono::milliseconds kDefaultLockTimeout{3000};
    void set_lock_timeout(std::chrono::milliseconds timeout) { lock_timeout_ = timeout; }

    void append(const HistoryEntry& entry);
    // Does nothing (and writes nothing) when `index` is out of range. Another
    // process's file loses one run equal to the removed entry.
    void remove_at(std::size_t index);
    // Removes the runs this store holds; runs another process added to the file
    // since this store last read it stay.
    void clear();

    // The greatest score among runs of this type and of this program's score
    // version, never below 0.
    std::int32_t best_score(EntryType type) const;

    // The runs, oldest first; changed only through the operations above.
    const std::vector<HistoryEntry>& entries() const { return entries_; }

    const std::string& path() const { return path_; }

    // True from a load that found an existing file it could not read until that
    // file has been moved aside by a save.
    bool has_unreadable_file() const { return unreadable_file_pending_; }
    // Why that file could not be read ("the file is empty", ...), for messages.
    const std::string& unreadable_cause() const { return unreadable_cause_; }

  private:
    bool set_unreadable_file_aside() const;
    bool fail_save(std::string cause);
    // The runs to write now: entries_ merged with the file as it is now. Nothing
    // (and save_failure_ set) when the file changed and cannot be read.
    std::optional<std::vector<HistoryEntry>> runs_to_write();

    std::vector<HistoryEntry> entries_;
    // The file's bytes and runs as this store last read or wrote them: what its
    // own changes are measured against. No bytes: no file was seen.
    std::optional<std::string> known_content_;
    std::vector<HistoryEntry> known_entries_;
    std::chrono::milliseconds lock_timeout_ = kDefaultLockTimeout;
    std::string path_;
    std::string first_use_source_;
    bool unreadable_file_pending_ = false;
    std::string unreadable_cause_;
    bool save_failed_ = false;
    std::string save_failure_;
};

// Name under which an unreadable history file is kept: the file's own path,
// ".unreadable-", the local time and, from the second candidate on, "-2", "-3", ...
std::string unreadable_file_name(const std::string& path, std::string_view timestamp,
                                 unsigned candidate);

}  // namespace quilvane
