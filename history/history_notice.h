#pragma once

#include <string>

#include "history/history_store.h"

namespace quilvane {

// What the command line and the window say of a history file they could not
// read: where it is, what is wrong with it and that its runs are not lost.
inline std::string unreadable_history_notice(const HistoryStore& store) {
    return store.path() + " could not be read (" + store.unreadable_cause() +
           "); it is left as it is and, at the next save, kept as " + store.path() +
           ".unreadable-<date>-<time> beside a new history";
}

}  // namespace quilvane
