#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// This installation's machine id: 128 random bits written as 32 lower-case hex
// digits, with nothing taken from the hardware or the user. The leaderboard
// uses it to tell one installation's results from another's; resetting it makes
// the installation look new.

// The file that keeps it: "machine_id.txt" in the folder of the history file.
std::string machine_id_path(const std::string& history_path);

// A fresh id from std::random_device.
std::string new_machine_id();

// True for exactly 32 lower-case hex digits.
bool is_machine_id(std::string_view text);

// The id, or the reason there is none (one line naming the file).
struct MachineIdOutcome {
    std::string id;
    std::string error;
};

// The id kept at `path`, created (folder included) on first need. A file that
// holds something else is left as it is and reported, never overwritten; when
// two programs create it at once, both end up with the one written first.
MachineIdOutcome load_or_create_machine_id(const std::string& path);

// Replaces the id at `path` by a new one, whatever the file held.
MachineIdOutcome reset_machine_id(const std::string& path);

}  // namespace quilvane
