#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "history/file_lock.h"

namespace quilvane {
namespace {

// Short enough that a waiting save follows the holder's within a frame or two.
constexpr std::chrono::milliseconds kRetryInterval{5};

}  // namespace

std::optional<FileLock> FileLock::acquire(const std::string& lock_path,
                                          std::chrono::milliseconds timeout, bool* timed_out) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::nullopt;
    }
    FileLock lock(fd);  // closes the file on every way out
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // flock belongs to the open file: it also excludes another lock of this
    // process on the same file, and ends with the process however it ends.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            if (timed_out != nullptr) {
                *timed_out = std::chrono::steady_clock::now() >= deadline;
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    return lock;
}

void FileLock::release(Handle handle) {
    if (handle != kNoHandle) {
        ::close(static_cast<int>(handle));  // closing the file releases its lock
    }
}

}  // namespace quilvane
