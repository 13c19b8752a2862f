#include <windows.h>

#include <string>
#include <vector>

#include "history/history_location.h"

namespace quilvane {

std::string user_data_directory() {
    // The same code page as the rest of the history's file calls (the A forms).
    const DWORD size = GetEnvironmentVariableA("LOCALAPPDATA", nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::vector<char> buffer(size, '\0');
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", buffer.data(), size);
    if (length == 0 || length >= size) {
        return {};
    }
    return std::string(buffer.data(), length) + "\\Quilvane";
}

}  // namespace quilvane
