#include <unistd.h>

#include <string>
#include <vector>

#include "history/executable_directory.h"

namespace quilvane {

extern const char kNativePathSeparator = '/';

std::string executable_directory() {
    // readlink does not say whether it truncated, so grow until the result fits.
    for (std::size_t size = 256; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            break;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return directory_of(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        }
    }
    return directory_of("");
}

}  // namespace quilvane
