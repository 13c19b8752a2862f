#pragma once

#include <string>

namespace quilvane {

// Where the history lives. `path` is the file read and written; when it does
// not exist yet, `first_use_source` (if not empty) is an older file whose runs
// are read instead, so that moving to the per-user folder loses nothing.
struct HistoryLocation {
    std::string path;
    std::string first_use_source;
};

// history.json beside the executable while that folder is writable (portable
// use and every existing install that could save there); otherwise
// history.json in `user_data_dir`, seeded from the file beside the executable.
// With no user folder known, the file beside the executable all the same: its
// saves fail visibly rather than going somewhere unexpected.
HistoryLocation choose_history_location(const std::string& executable_dir,
                                        const std::string& user_data_dir);

// The rule above for this process: the executable's folder and this user's
// data folder for Quilvane.
HistoryLocation default_history_location();

// This user's data folder for Quilvane, not necessarily existing yet:
// %LOCALAPPDATA%\Quilvane on Windows; $XDG_DATA_HOME/quilvane, else
// ~/.local/share/quilvane, on Linux. Empty when the system does not say.
std::string user_data_directory();

// True when a new file can be created in `dir` (tried with a probe file that
// is removed again).
bool directory_is_writable(const std::string& dir);

}  // namespace quilvane
