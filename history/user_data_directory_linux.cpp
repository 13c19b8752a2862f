#include <cstdlib>
#include <string>

#include "history/history_location.h"

namespace quilvane {

std::string user_data_directory() {
    // An XDG variable must hold an absolute path; anything else is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/quilvane";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/quilvane";
    }
    return {};
}

}  // namespace quilvane
