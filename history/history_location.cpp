/*
 * Picks the history file's path by actually trying a write beside the executable, falling back to
 * the per-user folder when that fails.
 */
#include "history/history_location.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "history/executable_directory.h"
#include "history/file_replace.h"

namespace quilvane {
namespace {

constexpr const char* kFileName = "history.json";

std::string join(const std::string& dir, const char* name) {
    // An empty `dir` would yield a path starting at the separator, so callers test for it first.
    return dir + kNativePathSeparator + name;
}

}  // namespace

bool directory_is_writable(const std::string& dir) {
    const auto probe = write_temporary_beside(join(dir, kFileName), {});
    if (!probe) {
        return false;
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing; the answer stays true.
    std::filesystem::remove(*probe, ignored);
    return true;
}

HistoryLocation choose_history_location(const std::string& executable_dir,
                                        const std::string& user_data_dir) {
    const std::string beside = join(executable_dir, kFileName);
    // With no user folder the probe is skipped, as its result could change nothing.
    if (user_data_dir.empty() || directory_is_writable(executable_dir)) {
        return HistoryLocation{beside, {}};
    }
    return HistoryLocation{join(user_data_dir, kFileName), beside};
}

HistoryLocation default_history_location() {
    return choose_history_location(executable_directory(), user_data_directory());
}

}  // namespace quilvane
