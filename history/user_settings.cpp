/*
 * Loads and saves the user's settings as a small JSON object and derives from a load whether runs
 * may be submitted. Each load failure returns the defaults plus an error text; since the default
 * for submitting is true, submit_allowed must look at the error as well as the setting. Saving
 * builds a new object with the one known key, so other keys in an old file do not survive.
 */
#include "history/user_settings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "history/executable_directory.h"
#include "history/file_replace.h"

namespace quilvane {

std::string user_settings_path(const std::string& history_path) {
    return directory_of(history_path) + kNativePathSeparator + "settings.json";
}

LoadedSettings load_user_settings(const std::string& path) {
    LoadedSettings loaded;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return loaded;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that exists but did not open. An empty one passes and fails as JSON below.
    if (!in) {
        loaded.error = path + " could not be read";
        return loaded;
    }
    // The false turns exceptions off: bad JSON comes back as a discarded value.
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        loaded.error = path + " is not a settings file (not a JSON object)";
        return loaded;
    }
    const auto submit = document.find("submit");
    if (submit != document.end()) {
        if (!submit->is_boolean()) {
            loaded.error = path + ": \"submit\" must be true or false";
            return loaded;
        }
        loaded.settings.submit = submit->get<bool>();
    }
    return loaded;
}

bool save_user_settings(const std::string& path, const UserSettings& settings, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory_of(path), ec);
    const nlohmann::json document = {{"submit", settings.submit}};
    if (!replace_file_contents(path, document.dump(2) + "\n")) {
        error = "could not write " + path;
        return false;
    }
    return true;
}

bool submit_allowed(const LoadedSettings& loaded) {
    return loaded.error.empty() && loaded.settings.submit;
}

}  // namespace quilvane
