/*
 * Cuts a path at its last slash or backslash, falling back to the current directory.
 */
#include "history/executable_directory.h"

namespace quilvane {

std::string directory_of(std::string_view path) {
    const auto separator = path.find_last_of("\\/");
    if (separator == std::string_view::npos) {
        return ".";
    }
    return std::string(path.substr(0, separator));
}

}  // namespace quilvane
