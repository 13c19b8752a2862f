#pragma once

#include <string>

namespace quilvane {

// The user's lasting choices, kept in settings.json beside history.json (the
// same folder, so the window and the command line share them).
struct UserSettings {
    bool submit = true;  // finished runs go to the leaderboard
};

// What loading the settings found. A missing file gives the defaults; a file
// that cannot be read gives the defaults and says why in `error`.
struct LoadedSettings {
    UserSettings settings;
    std::string error;  // one line naming the file; empty when it was read or missing
};

// settings.json in the folder of `history_path`.
std::string user_settings_path(const std::string& history_path);

LoadedSettings load_user_settings(const std::string& path);

// Writes the settings (the folder created if needed), replacing the file in one
// step. False, with a one-line reason in `error`, when nothing was written.
bool save_user_settings(const std::string& path, const UserSettings& settings, std::string& error);

// Whether runs are submitted: the setting, and not when the file cannot be
// read (a user who turned submitting off would not expect it back on).
bool submit_allowed(const LoadedSettings& loaded);

}  // namespace quilvane
