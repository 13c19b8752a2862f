#pragma once

#include <vector>

#include "history/history_entry.h"

namespace quilvane {

// How a process's changes to the history meet another process's. A run is
// identified by all its fields: two equal entries are the same run as far as
// any merge can tell, and a deletion removes one entry equal to the deleted one.
//
// `base` is the file as this process last read or wrote it, `mine` the runs this
// process holds now (base with its own appends and deletions) and `file` the
// runs the file holds now. The result is `file` in its own order (oldest first)
// without one equal entry (the earliest) for each run this process deleted from
// `base` (when the file still holds one), followed by the runs this process added, in its
// order. So "delete all" removes the runs it saw, not the ones another process
// added since.
std::vector<HistoryEntry> merge_history(const std::vector<HistoryEntry>& file,
                                        const std::vector<HistoryEntry>& base,
                                        const std::vector<HistoryEntry>& mine);

}  // namespace quilvane
