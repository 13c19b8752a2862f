#include <windows.h>

#include <string>
#include <vector>

#include "history/executable_directory.h"

namespace quilvane {

extern const char kNativePathSeparator = '\\';

std::string executable_directory() {
    // MAX_PATH first; a longer path is retried with larger buffers instead of
    // being cut, since a cut path would point at another directory.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<char> buffer(size, '\0');
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
        if (length == 0) {
            break;
        }
        if (length < size) {
            return directory_of(std::string_view(buffer.data(), length));
        }
    }
    return directory_of("");
}

}  // namespace quilvane
