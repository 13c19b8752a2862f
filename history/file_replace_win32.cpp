/*
 * Replaces a file by writing a new one beside it, flushing that to disk and moving it over the
 * target. The path returned by write_temporary_beside() is handed to replace_with_temporary(),
 * which deletes the temporary file if the move fails.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "history/file_replace.h"

namespace quilvane {
namespace {

constexpr unsigned kCreateAttempts = 16;

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        // WriteFile takes a 32-bit length, so content above 4294967295 bytes goes out in several
        // calls.
        const auto chunk = static_cast<DWORD>(
            std::min<std::size_t>(content.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        // A successful call that wrote nothing counts as a failure, or the loop might never end.
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> write_temporary_beside(const std::string& target,
                                                  std::string_view content) {
    for (unsigned attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = temporary_name_beside(target, attempt);
        // CREATE_NEW refuses an existing name, and only that error leads to another attempt. Share
        // mode 0 keeps others from opening the file until it is closed.
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return std::nullopt;
        }
        const bool written = write_all(file, content) && FlushFileBuffers(file);
        // Closed even after a failed write, since the open handle would block the delete below.
        const bool closed = CloseHandle(file) != 0;
        if (written && closed) {
            return name;
        }
        DeleteFileA(name.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

bool replace_with_temporary(const std::string& temporary, const std::string& target) {
    // One rename that replaces the target: readers see the old or the new file.
    if (!MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

bool move_without_replacing(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

std::string local_timestamp_for_file_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    // localtime_s returns zero on success, whereas strftime returns zero when the text does not
    // fit.
    if (localtime_s(&local, &now) != 0 ||
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) {
        return "unknown-time";
    }
    return text;
}

}  // namespace quilvane
