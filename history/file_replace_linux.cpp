#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "history/executable_directory.h"
#include "history/file_replace.h"

namespace quilvane {
namespace {

constexpr unsigned kCreateAttempts = 16;

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes a completed rename survive a power cut: the directory entry itself
// must reach the disk. A failure here cannot undo the rename, so it is ignored.
void sync_directory_of(const std::string& path) {
    const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> write_temporary_beside(const std::string& target,
                                                  std::string_view content) {
    for (unsigned attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = temporary_name_beside(target, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        const bool written = write_all(fd, content) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (written && closed) {
            return name;
        }
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

bool replace_with_temporary(const std::string& temporary, const std::string& target) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_directory_of(target);
    return true;
}

bool move_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sync_directory_of(to);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link also refuses an
    // existing name, and the old name goes only once the new one exists.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    sync_directory_of(to);
    return true;
}

std::string local_timestamp_for_file_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) {
        return "unknown-time";
    }
    return text;
}

}  // namespace quilvane
